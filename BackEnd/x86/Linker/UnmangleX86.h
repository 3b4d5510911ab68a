#pragma once
// Unmangler of Visual C++ decorated names (32-bit x86 scheme).
//
// KUnmangler is a recursive-descent parser over a character cursor; it turns
// one decorated name ("?f@@YAHH@Z") into a declaration text ("int f(int)")
// and throws KUnmanglerException on malformed input. The UnmangleX86_
// functions are the C interface in front of it: they also know the plain C
// forms ("_f", "_f@8", "@f@8", "__imp_" prefixes) and never throw.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The marker texts the parser leaves in intermediate results; a backslash
// and a capital letter each. RemoveMarkers cleans them out of a final text.
inline constexpr char kMarkerDeclarator[] = "\\A";   // where the declarator goes
inline constexpr char kMarkerOpenParen[] = "\\B";    // where '(' goes around a pointer declarator
inline constexpr char kMarkerConstructor[] = "\\C";  // constructor name, until the class is known
inline constexpr char kMarkerDestructor[] = "\\D";   // destructor name, until the class is known
inline constexpr char kMarkerConversion[] = "\\E";   // target type of a conversion operator
inline constexpr char kMarkerReturnStart[] = "\\F";  // start of a function's return type
inline constexpr char kMarkerReturnEnd[] = "\\G";    // end of a function's return type

// Erases every marker from the text (all of "\A" first, then "\B", ... "\G").
void RemoveMarkers(std::string &text);

// Names or argument types met so far; a digit in the input refers to entry 0-9.
struct BackRefTable {
    std::uint32_t count = 0;
    std::string entries[10];
};

class KUnmanglerException {
public:
    explicit KUnmanglerException(std::string text) : fText(std::move(text)) {}
    // "Line #<n>: <message>"
    const std::string &Text() const { return fText; }

private:
    std::string fText;
};

// Bookkeeping that keeps hostile input from exhausting the stack or memory;
// one instance serves a top-level parse and every temporary parser inside it.
struct KUnmanglerLimits {
    int depth = 0;                                  // nesting of parse routines now active
    std::size_t copyBudget = std::size_t{1} << 20;  // bytes back-references may still copy
    const char *localStaticFrom = nullptr;          // search cache for "$localstatic"
    const char *localStaticAt = nullptr;            // first hit at or after From (null: none)
};

class KUnmangler {
public:
    // Nesting deeper than this is refused as malformed; no real name comes near it.
    static constexpr int kMaxDepth = 1000;

    KUnmangler() = default;
    KUnmangler(const KUnmangler &) = delete;
    KUnmangler &operator=(const KUnmangler &) = delete;

    // Parses one whole decorated name into its declaration text.
    void Unmangle(std::string &output, const char *&inMangledName, bool verbose);
    // Name and scope only ("B::A" for "A@B@@").
    void ParseQualifiedName(std::string &output, const char *&inMangledName, bool verbose);

    // Names, scopes and templates.
    void ParseDecoratedName(std::string &output, const char *&inMangledName);
    void ParseZname(std::string &output, const char *&inMangledName);
    void ParseOperatorName(std::string &output, const char *&inMangledName);
    void ParseRTTIName(std::string &output, const char *&inMangledName);
    // A function template's id as a symbol's own name gets no back-reference;
    // every other template name does.
    void ParseTemplateName(std::string &output, const char *&inMangledName, bool remember = true);
    void ParseTemplateArgumentList(std::string &output, const char *&inMangledName);
    void ParseTemplateArguments(std::string &output, const char *&inMangledName);
    void ParseMemberFunctionName(std::string &output, const char *&inMangledName);
    void ParseArgumentReplicator(std::string &output, const char *&inMangledName);
    void ParseScope(std::string &output, const char *&inMangledName);
    static std::string GetConstructorName(const std::string &scope);
    std::uint32_t ParseDimension(const char *&inMangledName);
    void ParseNumber(std::string &output, const char *&inMangledName);

    // Type encodings and types.
    void ParseTypeEncoding(std::string &output, const char *&inMangledName);
    void ParseFunctionType(std::string &output, const char *&inMangledName);
    void ParseMemberFunctionType(std::string &output, const char *&inMangledName);
    void ParseCallingConvention(std::string &output, const char *&inMangledName);
    void ParseArgumentTypes(std::string &output, const char *&inMangledName);
    void ParseArgumentList(std::string &output, const char *&inMangledName);
    void ParseDataType(std::string &output, const char *&inMangledName);
    void ParseBasicDataType(std::string &output, const char *&inMangledName);
    void ParsePrimaryDataType(std::string &output, const char *&inMangledName);
    void ParsePointerType(std::string &output, const char *&inMangledName);
    void ParseReferenceType(std::string &output, const char *&inMangledName);
    void ParseArrayDimensions(std::string &output, const char *&inMangledName);
    void ParseArrayType(std::string &output, const char *&inMangledName);
    void ParseCVQualification(std::string &output, const char *&inMangledName);
    void ParseDataIndirectType(std::string &output, const char *&inMangledName);
    void ParseFunctionIndirectType(const char *&inMangledName);
    void ParseEcsuType(std::string &output, const char *&inMangledName);
    void ParseEcsuName(std::string &output, const char *&inMangledName);
    void ParseEnumType(const char *&inMangledName);
    void ParseEcsuDataIndirectType(const char *&inMangledName);
    void ParseBasedType(const char *&inMangledName);
    void ParseVcallModelType(const char *&inMangledName);
    void ParseVfTableType(std::string &output, const char *&inMangledName);
    void ParseVpathName(const char *&inMangledName);
    static void InsertDeclarator(std::string &text, const char *declarator);
    static void AppendQualifier(std::string &text, const std::string &qualifier);

private:
    // A temporary parser for a template argument: its own tables, the
    // parent's limits.
    explicit KUnmangler(KUnmanglerLimits *sharedLimits) : fLimits(sharedLimits) {}

    void ResetTables();
    void ResetLimits(const char *text);
    void ParseName(std::string &output, const char *&inMangledName, bool rememberTemplate = true);
    void ParseThisType(const char *&inMangledName);
    void ParseInnerPointee(std::string &output, const char *&inMangledName, bool pointer);
    void ChargeCopy(std::size_t bytes);
    const char *FindLocalStatic(const char *from);

    bool fVerbose = false;
    std::unique_ptr<BackRefTable> fNames = std::make_unique<BackRefTable>();
    std::unique_ptr<BackRefTable> fArguments = std::make_unique<BackRefTable>();
    KUnmanglerLimits fOwnLimits;
    KUnmanglerLimits *fLimits = &fOwnLimits;

    class Depth;
};

extern "C" {

// The readable text of a symbol in the buffer (cut to size - 1 characters),
// or null when there is nothing to offer and the symbol should be kept as it
// is. decoratedOnly refuses every symbol that is not a decorated name.
char *UnmangleX86_UnmangleSymbol(const char *symbol, char *buffer, std::size_t size, bool verbose, bool decoratedOnly,
                                 bool strip);
// The text to print, always: the readable form or the symbol itself. A null
// buffer means the shared static one (4096 bytes; valid until the next call).
void UnmangleX86_UnmangleToBuffer(const char *symbol, char *buffer, std::size_t size, bool verbose, bool strip);
char *UnmangleX86_UnmangleToStatic(const char *symbol, bool verbose, bool strip);
char *UnmangleX86_UnmangleCppToStatic(const char *symbol, bool verbose);
char *UnmangleX86_UnmangleCppToBuffer(const char *symbol, char *buffer, std::size_t size, bool verbose);
// Name and scope only; a symbol that is no decorated name comes back itself.
const char *UnmangleX86_UnmangleDecorated(const char *symbol, char *buffer, std::size_t size, bool verbose);
const char *UnmangleX86_UnmangleDecoratedToStatic(const char *symbol, bool verbose);
char *UnmangleX86_UnmangleDecoratedToBuffer(const char *symbol, char *buffer, std::size_t size, bool verbose);
}
