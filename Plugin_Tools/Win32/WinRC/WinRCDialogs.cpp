// MENU, MENUEX, DIALOG and DIALOGEX resources, written in the binary
// templates Windows loads them from.
#include <string>

#include "Plugin_Tools/Win32/WinRC/ResFormat/ResData.h"
#include "Plugin_Tools/Win32/WinRC/ResFormat/ResEntry.h"
#include "Plugin_Tools/Win32/WinRC/Sources/CPrep_Sources/CPrep.h"
#include "Plugin_Tools/Win32/WinRC/WinRC.h"
#include "Plugin_Tools/Win32/WinRC/WinRCResources.h"
#include "Plugin_Tools/Win32/WinRC/WinRCTokens.h"

namespace {

// Handed to WinRC_ParseMemoryFlags for dialogs as well as menus, so a change here reaches all four
// resource kinds.
constexpr std::uint16_t kMenuFlags = 0x1030;
// Holds only while the script has no STYLE statement: STYLE replaces the whole value, and the bits
// in addedStyle are then ORed on top. With CAPTION and no STYLE the result is 0x80880000 |
// 0x00C00000 = 0x80C80000.
constexpr std::uint32_t kDefaultDialogStyle = 0x80880000;
constexpr std::uint32_t kCaptionStyle = 0x00C00000;
// Tells the loader that font fields follow the title. It is set in the same place as
// DialogHeader::font, which makes PutDialogHeader write those fields.
constexpr std::uint32_t kSetFontStyle = 0x40;
// Joined to each control's style before the NOT bits are taken out, so a script can clear these
// bits too.
constexpr std::uint32_t kChildStyle = 0x50000000;
// Counted in bytes of the script text, before widening. Longer texts are cut without a report.
constexpr std::size_t kMaxMenuText = 199;
constexpr std::size_t kMaxControlText = 255;

std::int16_t Tok() { return gRCToken.code; }

std::uint32_t Expression()
{
    std::uint32_t value = 0;
    WinRC_ParseExpression(&value);
    return value;
}

// Guards places that may be left empty. Calling Expression() on a comma would report error 105
// instead of keeping the default.
bool IsExpressionStart(std::int16_t t)
{
    return t == kTokInteger || t == kTokIdentifier || t == '(' || t == '-' || t == '+' || t == '!' || t == '~' ||
           t == kTokNOT;
}

// For commas a script may leave out; a missing one is passed over without a report.
void SkipComma()
{
    if (Tok() == ',')
        WinRC_NextToken();
}

// Returns the bytes written including the NUL, so callers can add the result straight to their
// offset: "OK" takes 2 * (2 + 1) = 6 bytes.
std::uint32_t PutWide(std::uint32_t offset, const std::string &text)
{
    const std::uint16_t *wide = Res_WidenBytes(text.data(), static_cast<std::uint32_t>(text.size()));
    // The bound is inclusive because the terminating zero unit is copied as well; the widened
    // buffer must hold size() + 1 units.
    for (std::size_t i = 0; i <= text.size(); ++i)
        ResData_PutShort(offset + std::uint32_t(2 * i), wide[i]);
    return static_cast<std::uint32_t>(2 * (text.size() + 1));
}

// Offsets count from the start of the resource data, so this aligns within the resource: 13 writes
// three zero bytes and gives 16.
std::uint32_t PadTo4(std::uint32_t offset)
{
    while (offset & 3)
        ResData_PutByte(offset++, 0);
    return offset;
}

// The size must be in the header before the entry goes out, as the header is written together with
// the data.
std::int16_t WriteEntry(std::uint8_t *header, std::uint32_t size)
{
    ResEntry_SetDataSize(header, size);
    return static_cast<std::int16_t>(ResFile_WriteEntry(header, ResData_Base()));
}

// ---- menus ----------------------------------------------------------------

std::uint16_t WinRC_ParseMenuOptions()
{
    // Options may be separated by commas or just follow each other, and the first token that is no
    // option ends the list and stays current. ", GRAYED, CHECKED" gives 0x01 | 0x08 = 0x09.
    std::uint16_t flags = 0;
    for (;;) {
        if (Tok() == ',')
            WinRC_NextToken();
        switch (Tok()) {
        case kTokCHECKED: flags |= 0x08; break;
        case kTokGRAYED: flags |= 0x01; break;
        case kTokHELP: flags |= 0x4000; break;
        case kTokINACTIVE: flags |= 0x02; break;
        case kTokMENUBARBREAK: flags |= 0x20; break;
        case kTokMENUBREAK: flags |= 0x40; break;
        default: return flags;
        }
        WinRC_NextToken();
    }
}

// Must be called while the string is still the current token, since the next WinRC_NextToken
// replaces gRCToken.
std::string MenuText() { return gRCToken.text.substr(0, kMaxMenuText); }

// Items of one MENU level from `offset`; returns the bytes written.
std::uint32_t WinRC_ParseMenuItems(std::uint32_t offset)
{
    std::uint32_t start = offset;
    // Offset of the flags word of the latest item on this level. The last item needs an end mark,
    // but that it is the last is known only after the loop, so the word is patched then. Nested
    // levels keep their own copy.
    std::uint32_t lastFlags = 0;
    bool any = false;
    while (Tok() == kTokMENUITEM || Tok() == kTokPOPUP) {
        lastFlags = offset;
        any = true;
        if (Tok() == kTokMENUITEM) {
            WinRC_NextToken();
            if (Tok() == kTokSEPARATOR) {
                // A separator is an item with no flags, id 0 and an empty text, three zero words
                // in all. It takes no options, hence the early continue.
                ResData_PutShort(offset, 0);
                ResData_PutShort(offset + 2, 0);
                ResData_PutShort(offset + 4, 0);
                offset += 6;
                WinRC_NextToken();
                continue;
            }
            std::string text;
            // Without a string the text stays empty and the item is still laid out, so the offsets
            // of later items remain consistent.
            if (WinRC_Expect(kTokString))
                text = MenuText();
            WinRC_NextToken();
            SkipComma();
            std::uint16_t id = static_cast<std::uint16_t>(Expression());
            std::uint16_t flags = WinRC_ParseMenuOptions();
            ResData_PutShort(offset, flags);
            ResData_PutShort(offset + 2, id);
            // Flags and id take 4 bytes and the text follows: "Open" adds 4 + 2 * 5 = 14.
            offset += 4 + PutWide(offset + 4, text);
        } else {
            std::string text;
            if (WinRC_ExpectNext(kTokString))
                text = MenuText();
            WinRC_NextToken();
            // 0x10 marks a popup. A popup has no id word, so its text starts 2 bytes after the
            // flags instead of 4.
            std::uint16_t flags = WinRC_ParseMenuOptions() | 0x10;
            ResData_PutShort(offset, flags);
            offset += 2 + PutWide(offset + 2, text);
            if (WinRC_Accept(kTokBEGIN)) {
                // The child items follow the popup's text directly. The nested call leaves END as
                // the current token, because it checks for it itself; the line after it consumes
                // that END.
                offset += WinRC_ParseMenuItems(offset);
                WinRC_Accept(kTokEND);
            }
        }
    }
    // A level must hold at least one item and close with END. The test on `any` also keeps
    // lastFlags from being used while it points at no item.
    if (Tok() != kTokEND || !any)
        WinRC_ReportError(120);
    else
        ResData_PutShort(lastFlags, static_cast<std::uint16_t>(ResData_GetShort(lastFlags) | 0x80));
    return offset - start;
}

// The places of a MENUEX item after its text: each may be empty.
void ParseMenuExPlaces(std::uint32_t *places, int count)
{
    // Each place needs its own comma in front. An empty place keeps the caller's default, so ", ,
    // 3" leaves places[0] alone and sets places[1] to 3.
    for (int i = 0; i < count; ++i) {
        if (Tok() != ',')
            return;
        WinRC_NextToken();
        if (IsExpressionStart(Tok()))
            places[i] = Expression();
    }
}

// Works like WinRC_ParseMenuItems, but each item starts on a multiple of 4 and carries 32-bit
// type, state and id fields. Returns the bytes written, padding included, and leaves END for the
// caller.
std::uint32_t WinRC_ParseMenuExItems(std::uint32_t offset)
{
    std::uint32_t start = offset;
    std::uint32_t lastFlags = 0;
    bool any = false;
    for (;;) {
        // Kept because the keyword is passed before the item is written, and the popup parts below
        // still depend on it.
        std::int16_t t = Tok();
        if (t != kTokMENUITEM && t != kTokPOPUP)
            break;
        // Padding goes in before anything of the item is written, so lastFlags and the fields
        // below count from the aligned start.
        offset = PadTo4(offset);
        any = true;
        WinRC_NextToken();
        std::string text;
        // id, type, state, help id
        std::uint32_t places[4] = {0, 0, 0, 0};
        if (Tok() == kTokString) {
            text = MenuText();
            WinRC_NextToken();
            // Only a popup has the fourth place, the help id; for a MENUITEM a fourth comma is
            // left unread.
            ParseMenuExPlaces(places, t == kTokPOPUP ? 4 : 3);
        } else if (IsExpressionStart(Tok())) {
            // With no text, a leading number is the type and only a state may follow: "MENUITEM
            // 2048, 8" gives type 2048, state 8 and id 0.
            places[1] = Expression();
            ParseMenuExPlaces(places + 2, 1);
        } else {
            // No text and no number: the places still count from the id, so "MENUITEM , 5" is an
            // item with id 5 and an empty text.
            ParseMenuExPlaces(places, 3);
        }
        // The template wants type, state, id, while the script gives id, type, state; hence the
        // crossed indexes.
        ResData_PutLong(offset, places[1]);
        ResData_PutLong(offset + 4, places[2]);
        ResData_PutLong(offset + 8, places[0]);
        lastFlags = offset + 12;
        // 0x01 says that a help id and child items follow this item.
        ResData_PutShort(offset + 12, t == kTokPOPUP ? 0x01 : 0);
        // The text begins 14 bytes into the item. With the item at 8 and the text "Cut", 8 + 14 +
        // 8 = 30 is padded to 32.
        offset = PadTo4(offset + 14 + PutWide(offset + 14, text));
        if (t == kTokPOPUP) {
            // The help id stands between the popup's text and its first child. It needs no padding
            // of its own, since the offset was just aligned and it is 4 bytes long.
            ResData_PutLong(offset, places[3]);
            offset += 4;
            if (WinRC_Accept(kTokBEGIN)) {
                offset += WinRC_ParseMenuExItems(offset);
                WinRC_Accept(kTokEND);
            }
            offset = PadTo4(offset);
        }
    }
    // Same closing rule as for plain menus, but the end mark goes into the word 12 bytes into the
    // last item.
    if (Tok() != kTokEND || !any)
        WinRC_ReportError(120);
    else
        ResData_PutShort(lastFlags, static_cast<std::uint16_t>(ResData_GetShort(lastFlags) | 0x80));
    return offset - start;
}

// ---- dialogs ----------------------------------------------------------------

struct NameField {
    // A field that is not present is still written, as a single zero word.
    bool present = false;
    // Chooses which of the two members below counts: id when true, text when false.
    bool ordinal = false;
    std::uint16_t id = 0;
    std::string text;
};

// Writes one of three forms and returns its length: a zero word for an absent name, 0xFFFF and the
// number for an ordinal, or the NUL-terminated text. Ordinal 0x80 becomes FFFF 0080, 4 bytes. A
// present but empty text looks the same as an absent name.
std::uint32_t PutName(std::uint32_t offset, const NameField &n)
{
    if (!n.present) {
        ResData_PutShort(offset, 0);
        return 2;
    }
    if (n.ordinal) {
        ResData_PutShort(offset, 0xFFFF);
        ResData_PutShort(offset + 2, n.id);
        return 4;
    }
    return PutWide(offset, n.text);
}

// Collects the whole header before anything is written, because the statements come in free order
// while the template has a fixed one.
struct DialogHeader {
    bool extended = false;
    std::uint32_t style = kDefaultDialogStyle;
    // Bits that CAPTION and FONT imply. They are kept apart from style so that a STYLE statement
    // coming later cannot wipe them out.
    std::uint32_t addedStyle = 0;
    std::uint32_t exStyle = 0;
    std::uint32_t helpId = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameField menu, windowClass;
    std::string title;
    bool font = false;
    std::uint16_t pointSize = 0, weight = 0;
    // The charset starts at 1, the same default WinRC_ParseDialogExFont uses for an empty place.
    std::uint8_t italic = 0, charset = 1;
    std::string typeface;
};

// Serves both dialog kinds. A plain DIALOG stops after the typeface; DIALOGEX goes on with weight,
// italic and charset.
void WinRC_ParseDialogExFont(DialogHeader &d)
{
    WinRC_NextToken();
    d.pointSize = static_cast<std::uint16_t>(Expression());
    if (WinRC_Accept(',') && WinRC_Expect(kTokString)) {
        d.typeface = gRCToken.text;
        WinRC_NextToken();
    }
    if (!d.extended)
        return;
    // Defaults for places left out: ", 700, 1" after the typeface gives weight 700, italic 1 and
    // charset 1.
    std::uint32_t places[3] = {0, 0, 1};
    ParseMenuExPlaces(places, 3);
    d.weight = static_cast<std::uint16_t>(places[0]);
    // Any nonzero value is stored as 1.
    d.italic = places[1] != 0 ? 1 : 0;
    d.charset = static_cast<std::uint8_t>(places[2]);
}

// The header statements up to the first other token.
void ParseDialogStatements(std::uint8_t *entry, DialogHeader &d)
{
    bool seenFont = false, seenMenu = false, seenCaption = false, seenClass = false;
    // Reports a repeated statement but does not skip it: once the report returns, the later
    // statement replaces the earlier one. STYLE and EXSTYLE do not go through this check, so
    // repeating them is accepted and the last one wins.
    auto once = [](bool &seen) {
        if (seen)
            WinRC_ReportError(120);
        seen = true;
    };
    for (;;) {
        switch (Tok()) {
        case kTokSTYLE:
            WinRC_NextToken();
            d.style = Expression();
            break;
        case kTokEXSTYLE:
            WinRC_NextToken();
            d.exStyle = Expression();
            break;
        case kTokCAPTION:
            once(seenCaption);
            d.addedStyle |= kCaptionStyle;
            if (WinRC_ExpectNext(kTokString))
                d.title = gRCToken.text;
            WinRC_NextToken();
            break;
        case kTokMENU:
            once(seenMenu);
            WinRC_NextToken();
            d.menu = NameField{};
            d.menu.present = true;
            // An identifier names the menu by text; anything else is evaluated as its number.
            if (Tok() == kTokIdentifier) {
                d.menu.text = gRCToken.text;
                WinRC_NextToken();
            } else {
                d.menu.ordinal = true;
                d.menu.id = static_cast<std::uint16_t>(Expression());
            }
            break;
        case kTokCLASS:
            once(seenClass);
            WinRC_NextToken();
            d.windowClass = NameField{};
            d.windowClass.present = true;
            if (Tok() == kTokString) {
                d.windowClass.text = gRCToken.text;
                WinRC_NextToken();
            } else {
                d.windowClass.ordinal = true;
                d.windowClass.id = static_cast<std::uint16_t>(Expression());
            }
            break;
        case kTokFONT:
            once(seenFont);
            d.font = true;
            d.addedStyle |= kSetFontStyle;
            WinRC_ParseDialogExFont(d);
            break;
        // This statement and the two after it change the resource's entry header, not the dialog
        // template, so nothing of them ends up in d.
        case kTokLANGUAGE: ResEntry_SetLanguageId(entry, WinRC_ParseLanguageValue()); break;
        case kTokCHARACTERISTICS:
            WinRC_NextToken();
            ResEntry_SetCharacteristics(entry, Expression());
            break;
        case kTokVERSION:
            WinRC_NextToken();
            ResEntry_SetVersion(entry, Expression());
            break;
        // The token that ends the statements stays current, for the caller's check for BEGIN.
        default: return;
        }
    }
}

// Writes the template from offset 0 and returns where the first control may go, not yet aligned.
// The control count is left at zero, to be filled in once the controls are parsed.
std::uint32_t PutDialogHeader(const DialogHeader &d)
{
    std::uint32_t style = d.addedStyle | d.style;
    std::uint32_t offset;
    if (d.extended) {
        // The words 1 and 0xFFFF let a loader tell an extended template from a plain one, which
        // starts with its style.
        ResData_PutShort(0, 1);
        ResData_PutShort(2, 0xFFFF);
        ResData_PutLong(4, d.helpId);
        ResData_PutLong(8, d.exStyle);
        ResData_PutLong(12, style);
        // Place of the control count. ParseDialogCommon patches offset 16 here, or 8 in the plain
        // layout, so moving this field means changing that line too.
        ResData_PutShort(16, 0);
        offset = 18;
    } else {
        ResData_PutLong(0, style);
        ResData_PutLong(4, d.exStyle);
        ResData_PutShort(8, 0);
        offset = 10;
    }
    const std::int16_t box[4] = {d.x, d.y, d.cx, d.cy};
    for (std::int16_t v : box) {
        ResData_PutShort(offset, static_cast<std::uint16_t>(v));
        offset += 2;
    }
    offset += PutName(offset, d.menu);
    offset += PutName(offset, d.windowClass);
    offset += PutWide(offset, d.title);
    // These fields exist only when the style announces them; writing them otherwise would shift
    // everything the loader reads after the title.
    if (d.font) {
        ResData_PutShort(offset, d.pointSize);
        offset += 2;
        if (d.extended) {
            ResData_PutShort(offset, d.weight);
            ResData_PutByte(offset + 2, d.italic);
            ResData_PutByte(offset + 3, d.charset);
            offset += 4;
        }
        offset += PutWide(offset, d.typeface);
    }
    return offset;
}

// One control statement with a fixed window class, as opposed to CONTROL, which names its class in
// the script.
struct ControlKind {
    std::int16_t token;
    std::uint16_t windowClass;
    // Whether the statement has a text before its id. Kinds without one write an empty title.
    bool text;
    // Style in a plain DIALOG before the script's own bits are applied; kNoControl here means that
    // DIALOG does not know the statement.
    std::uint32_t style;
    std::uint32_t styleEx;  // in DIALOGEX; kNoControl: not a control of DIALOG
};
constexpr std::uint32_t kNoControl = 0xFFFFFFFF;

// Found by token, so the order of rows has no effect. The two style columns may differ: PUSHBOX
// starts from 0x8 in DIALOG and from 0x1000A in DIALOGEX.
constexpr ControlKind kControls[] = {
    {kTokAUTO3STATE, 0x80, true, 0x6, 0x10006},
    {kTokAUTOCHECKBOX, 0x80, true, 0x10003, 0x10003},
    {kTokAUTORADIOBUTTON, 0x80, true, 0x9, 0x9},
    {kTokCHECKBOX, 0x80, true, 0x10002, 0x10002},
    {kTokCOMBOBOX, 0x85, false, 0, 0},
    {kTokCTEXT, 0x82, true, 0x20001, 0x20001},
    {kTokDEFPUSHBUTTON, 0x80, true, 0x10001, 0x10001},
    {kTokEDITTEXT, 0x81, false, 0x810000, 0x810000},
    {kTokGROUPBOX, 0x80, true, 0x7, 0x7},
    {kTokICON, 0x82, true, 0x3, 0x3},
    {kTokLISTBOX, 0x83, false, 0x800001, 0x800001},
    {kTokLTEXT, 0x82, true, 0x20000, 0x20000},
    {kTokPUSHBOX, 0x80, true, 0x8, 0x1000A},
    {kTokPUSHBUTTON, 0x80, true, 0x10000, 0x10000},
    {kTokRADIOBUTTON, 0x80, true, 0x4, 0x4},
    {kTokRTEXT, 0x82, true, 0x20002, 0x20002},
    {kTokSCROLLBAR, 0x84, false, 0, 0},
    {kTokSTATE3, 0x80, true, 0x5, 0x10005},
    {kTokUSERBUTTON, 0x80, true, kNoControl, 0x10008},
};

// Null means the token starts no control for this kind of dialog. USERBUTTON has kNoControl as its
// plain style, so it is found only when `extended` is set.
const ControlKind *FindControl(std::int16_t token, bool extended)
{
    for (const ControlKind &k : kControls)
        if (k.token == token)
            return (!extended && k.style == kNoControl) ? nullptr : &k;
    return nullptr;
}

// One control as parsed, in a form common to both templates; PutControl decides the field order
// and widths.
struct Control {
    std::uint32_t style = 0, exStyle = 0, helpId = 0, id = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    NameField windowClass;
    NameField title;
};

// A control text: a string or a plain number; reads past it.
void ParseControlText(NameField &title)
{
    title.present = true;
    if (Tok() == kTokString) {
        // Cut by bytes before widening, without a report.
        title.text = gRCToken.text.substr(0, kMaxControlText);
    } else if (Tok() == kTokInteger) {
        // A number refers to another resource rather than being shown as text: 101 is written as
        // FFFF 0065.
        title.ordinal = true;
        title.id = static_cast<std::uint16_t>(gRCToken.value);
    } else {
        // The unexpected token is still passed below, so parsing moves on, and the title is
        // written as absent.
        WinRC_ReportError(120);
        title.present = false;
    }
    WinRC_NextToken();
}

// Each value is cut to 16 bits, so -10 is stored as 0xFFF6. Stops at the token after the height.
void ParseBox(Control &c)
{
    c.x = static_cast<std::int16_t>(Expression());
    WinRC_Accept(',');
    c.y = static_cast<std::int16_t>(Expression());
    WinRC_Accept(',');
    c.cx = static_cast<std::int16_t>(Expression());
    WinRC_Accept(',');
    c.cy = static_cast<std::int16_t>(Expression());
}

// Creation data of a DIALOGEX control at `offset`; returns its end, padded.
std::uint32_t WinRC_ParseControlData(std::uint32_t offset)
{
    if (Tok() != kTokBEGIN) {
        // No data block: only a zero byte count, padded so that the next control starts aligned.
        ResData_PutShort(offset, 0);
        return PadTo4(offset + 2);
    }
    // The count stands before the data but is known only at the end, so its two bytes are reserved
    // here and filled in last. It does not include itself.
    std::uint32_t countAt = offset;
    offset += 2;
    std::uint32_t bytes = 0;
    WinRC_NextToken();
    // Also stops at the end of the script, so an unclosed block cannot loop forever.
    while (Tok() != kTokEND && Tok() != kTokEnd) {
        if (Tok() == kTokString) {
            const std::string &s = gRCToken.text;
            // The count is a 16-bit word. A piece that would pass 0xFFFF is dropped whole and
            // without a report, though a shorter one after it may still fit.
            if (bytes + s.size() <= 0xFFFF) {
                // Strings go in as plain bytes, neither widened nor given a NUL.
                ResData_Write(offset + bytes, s.data(), static_cast<std::uint32_t>(s.size()));
                bytes += static_cast<std::uint32_t>(s.size());
            }
            WinRC_NextToken();
        } else if (IsExpressionStart(Tok())) {
            std::uint32_t value = 0;
            // The parser returns whether the value is long, and that sets its size: "1, 2L" takes
            // 2 + 4 = 6 bytes.
            std::uint32_t n = WinRC_ParseExpression(&value) ? 4 : 2;
            if (bytes + n <= 0xFFFF) {
                if (n == 4)
                    ResData_PutLong(offset + bytes, value);
                else
                    ResData_PutShort(offset + bytes, static_cast<std::uint16_t>(value));
                bytes += n;
            }
        } else {
            WinRC_ReportError(120);
            break;
        }
        if (Tok() != ',')
            break;
        WinRC_NextToken();
    }
    WinRC_Accept(kTokEND);
    ResData_PutShort(countAt, static_cast<std::uint16_t>(bytes));
    return PadTo4(offset + bytes);
}

// Accepts the class as a string, a keyword or a number. The six predefined classes end up as
// ordinals whichever way they are written, so the checks on the id at the end cover all spellings.
void ParseControlClass(Control &c, bool extended, std::uint32_t *extra)
{
    c.windowClass.present = true;
    c.windowClass.ordinal = true;
    std::int16_t t = Tok();
    struct Named {
        const char *name;
        std::int16_t token;
        std::uint16_t ordinal;
    };
    static constexpr Named kNamed[] = {{"BUTTON", kTokBUTTON, 0x80},       {"EDIT", kTokEDIT, 0x81},
                                       {"STATIC", kTokSTATIC, 0x82},       {"LISTBOX", kTokLISTBOX, 0x83},
                                       {"SCROLLBAR", kTokSCROLLBAR, 0x84}, {"COMBOBOX", kTokCOMBOBOX, 0x85}};
    bool named = false;
    if (t == kTokString) {
        // The comparison ignores ASCII case through this copy; a class of the script's own keeps
        // its original spelling.
        std::string upper = gRCToken.text;
        for (char &ch : upper)
            if (ch >= 'a' && ch <= 'z')
                ch = char(ch - 'a' + 'A');
        for (const Named &n : kNamed)
            if (upper == n.name) {
                c.windowClass.id = n.ordinal;
                named = true;
            }
        if (!named) {
            c.windowClass.ordinal = false;
            c.windowClass.text = gRCToken.text;
        }
        WinRC_NextToken();
    } else {
        for (const Named &n : kNamed)
            if (t == n.token) {
                c.windowClass.id = n.ordinal;
                named = true;
            }
        if (named)
            WinRC_NextToken();
        else
            c.windowClass.id = static_cast<std::uint16_t>(Expression());
    }
    *extra = 0;
    // Default styles of edit and list box classes depend on the dialog kind: class 0x83 gets
    // 0x800001 in DIALOG but 0x1 in DIALOGEX, and class 0x81 gets bits in DIALOG only.
    if (c.windowClass.ordinal) {
        if (c.windowClass.id == 0x81 && !extended)
            *extra = 0x800000;
        else if (c.windowClass.id == 0x83)
            *extra = extended ? 0x1 : 0x800001;
    }
}

// Writes the control at `offset` (aligned to 4); returns its end.
std::uint32_t PutControl(std::uint32_t offset, const Control &c, bool extended)
{
    // Rounds up without writing anything; ParseControl has already filled the gap through
    // AlignControl.
    offset = (offset + 3) & ~3u;
    // The two templates order these fields differently: help id, extended style, style here, but
    // style before extended style in the plain form.
    if (extended) {
        ResData_PutLong(offset, c.helpId);
        ResData_PutLong(offset + 4, c.exStyle);
        ResData_PutLong(offset + 8, c.style);
        offset += 12;
    } else {
        ResData_PutLong(offset, c.style);
        ResData_PutLong(offset + 4, c.exStyle);
        offset += 8;
    }
    const std::int16_t box[4] = {c.x, c.y, c.cx, c.cy};
    for (std::int16_t v : box) {
        ResData_PutShort(offset, static_cast<std::uint16_t>(v));
        offset += 2;
    }
    if (extended) {
        ResData_PutLong(offset, c.id);
        offset += 4;
    } else {
        // The plain template has only 16 bits for the id, so -1 becomes 0xFFFF; DIALOGEX keeps all
        // 32.
        ResData_PutShort(offset, static_cast<std::uint16_t>(c.id));
        offset += 2;
    }
    offset += PutName(offset, c.windowClass);
    offset += PutName(offset, c.title);
    return offset;
}

// The zero u16 that makes a control's start a multiple of 4.
std::uint32_t AlignControl(std::uint32_t offset)
{
    // Offsets reaching this point are even, so testing bit 1 is enough: 30 gets one zero word and
    // becomes 32.
    if (offset & 2) {
        ResData_PutShort(offset, 0);
        offset += 2;
    }
    return offset;
}

// Parses one control statement; false at a token that is no control.
bool ParseControl(std::uint32_t *offset, bool extended)
{
    std::int16_t t = Tok();
    Control c;
    std::uint32_t added = 0, removed = 0;
    // CONTROL has its own order: text, id, class, style, box, extended style, help id. The other
    // statements put the box before the style.
    if (t == kTokCONTROL) {
        WinRC_NextToken();
        ParseControlText(c.title);
        SkipComma();
        c.id = Expression();
        SkipComma();
        std::uint32_t extra = 0;
        ParseControlClass(c, extended, &extra);
        // Null for the extended style, because in CONTROL it comes after the box. The comma behind
        // the style list is therefore left for the line below.
        WinRC_ParseStyleList(&added, &removed, nullptr);
        WinRC_Accept(',');
        ParseBox(c);
        c.style = (extra | added | kChildStyle) & ~removed;
        if (Tok() == ',') {
            WinRC_NextToken();
            if (IsExpressionStart(Tok()))
                c.exStyle = Expression();
            if (extended && Tok() == ',') {
                WinRC_NextToken();
                c.helpId = Expression();
            }
        }
    } else {
        const ControlKind *kind = FindControl(t, extended);
        // Returns before reading any further token, so the caller reports the error at the
        // offending one.
        if (!kind)
            return false;
        WinRC_NextToken();
        c.windowClass.present = true;
        c.windowClass.ordinal = true;
        c.windowClass.id = kind->windowClass;
        if (kind->text) {
            SkipComma();
            ParseControlText(c.title);
            SkipComma();
        }
        c.id = Expression();
        SkipComma();
        ParseBox(c);
        std::uint32_t ex = 0;
        WinRC_ParseStyleList(&added, &removed, &ex);
        c.exStyle = ex;
        if (extended && Tok() == ',') {
            WinRC_NextToken();
            c.helpId = Expression();
        }
        // Removal comes last so that NOT also works on default bits: PUSHBUTTON starts as
        // 0x50010000, and NOT 0x10000 leaves 0x50000000.
        c.style = ((extended ? kind->styleEx : kind->style) | added | kChildStyle) & ~removed;
    }
    *offset = PutControl(AlignControl(*offset), c, extended);
    if (extended)
        *offset = WinRC_ParseControlData(*offset);
    else {
        // A plain control ends with a zero word for its creation data, which DIALOG has no syntax
        // for.
        ResData_PutShort(*offset, 0);
        *offset += 2;
    }
    return true;
}

// Parses box and header statements, writes the header, then appends controls one by one and
// patches their count. Every failed BEGIN or END check skips the rest of the body and returns 0
// without writing an entry.
std::int16_t ParseDialogCommon(std::uint8_t *header, bool extended)
{
    WinRC_NextToken();
    WinRC_ParseMemoryFlags(header, kMenuFlags);
    DialogHeader d;
    d.extended = extended;
    d.x = static_cast<std::int16_t>(Expression());
    WinRC_Accept(',');
    d.y = static_cast<std::int16_t>(Expression());
    WinRC_Accept(',');
    d.cx = static_cast<std::int16_t>(Expression());
    WinRC_Accept(',');
    d.cy = static_cast<std::int16_t>(Expression());
    if (extended && Tok() == ',') {
        WinRC_NextToken();
        d.helpId = Expression();
    }
    ParseDialogStatements(header, d);
    // Must wait until the statements are done: the lengths of menu, class, title and font fix
    // where the first control starts.
    std::uint32_t offset = PutDialogHeader(d);
    if (!WinRC_Accept(kTokBEGIN)) {
        WinRC_SkipResourceBody();
        return 0;
    }
    std::uint16_t count = 0;
    while (Tok() != kTokEND) {
        if (!ParseControl(&offset, extended)) {
            WinRC_ReportError(120);
            // The current token is not END here, so the check below fails and the unfinished
            // dialog is not written.
            break;
        }
        ++count;
    }
    if (!WinRC_Accept(kTokEND)) {
        WinRC_SkipResourceBody();
        return 0;
    }
    // Fills the count PutDialogHeader left at zero; the two offsets must match its layouts.
    ResData_PutShort(extended ? 16 : 8, count);
    return WriteEntry(header, offset);
}

}  // namespace

// Collects set and NOT bits separately, so that the caller can apply the removal after its
// defaults: ", 0x1 | NOT 0x10000" ORs 0x1 into style and 0x10000 into removed. Without a leading
// comma the outputs stay untouched.
void WinRC_ParseStyleList(std::uint32_t *style, std::uint32_t *removed, std::uint32_t *extendedStyle)
{
    if (Tok() != ',')
        return;
    WinRC_NextToken();
    for (;;) {
        bool negate = false;
        if (Tok() == kTokNOT) {
            negate = true;
            WinRC_NextToken();
        }
        std::uint32_t bits = 0;
        if (Tok() == '(' || Tok() == kTokInteger) {
            // Reads a single operand, not a whole expression: the expression parser would take the
            // '|' itself, and a following NOT would become a complement instead of a removal.
            bits = WinRC_ParseOperand();
        } else {
            WinRC_ReportError(120);
            return;
        }
        (negate ? *removed : *style) |= bits;
        if (Tok() != '|')
            break;
        WinRC_NextToken();
    }
    // With a null pointer the comma stays current for the caller. Otherwise the place after it may
    // be empty, which keeps the caller's value.
    if (extendedStyle && Tok() == ',') {
        WinRC_NextToken();
        if (IsExpressionStart(Tok()))
            *extendedStyle = Expression();
    }
}

std::int16_t WinRC_ParseMenu(std::uint8_t *header)
{
    WinRC_NextToken();
    WinRC_ParseMemoryFlags(header, kMenuFlags);
    WinRC_ParseResourceOptions(header);
    if (!WinRC_Accept(kTokBEGIN))
        return 0;
    // Two zero words form the header, so the items start at offset 4 and the size is 4 plus what
    // they take.
    ResData_PutShort(0, 0);
    ResData_PutShort(2, 0);
    std::uint32_t size = 4 + WinRC_ParseMenuItems(4);
    if (!WinRC_Accept(kTokEND))
        return 0;
    return WriteEntry(header, size);
}

std::int16_t WinRC_ParseMenuEx(std::uint8_t *header)
{
    WinRC_NextToken();
    WinRC_ParseMemoryFlags(header, kMenuFlags);
    WinRC_ParseResourceOptions(header);
    if (!WinRC_Accept(kTokBEGIN))
        return 0;
    // Version 1, then the distance from the end of this second word to the first item: 4 + 4 = 8,
    // the offset the items are parsed at.
    ResData_PutShort(0, 1);
    ResData_PutShort(2, 4);
    ResData_PutLong(4, 289);
    std::uint32_t size = 8 + WinRC_ParseMenuExItems(8);
    // Without the closing END nothing is written, even though the data has already been laid out.
    if (!WinRC_Accept(kTokEND))
        return 0;
    return WriteEntry(header, size);
}

std::int16_t WinRC_ParseDialog(std::uint8_t *header) { return ParseDialogCommon(header, false); }

std::int16_t WinRC_ParseDialogEx(std::uint8_t *header) { return ParseDialogCommon(header, true); }
