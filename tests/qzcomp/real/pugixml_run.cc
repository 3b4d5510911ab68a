// Drives pugixml, built without the standard library, through what a
// program asks of it, and prints every result, so that two builds of the
// library can be compared by their output: it parses a document with every
// kind of node, walks it, runs XPath queries of each result type (numbers,
// strings, booleans, node sets, with variables, from several context nodes,
// and queries that do not compile), modifies the tree and saves it in
// several formats and encodings, reads and writes a file, parses broken
// documents, fails allocations one after another, and loads the files named
// on the command line. Built with exceptions, the errors it provokes are
// thrown and caught.
#include "pugixml.hpp"

#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

using namespace pugi;

namespace {

// Queries, edits and expected positions all lean on this text: b3 is the one book with two
// authors, b4 the one with a cover, and the n elements mix numbers with text that is none. A
// change here moves the offsets, hashes and counts printed further down.
const char kCatalog[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE catalog [ <!ENTITY pub \"Publisher\"> ]>\n"
    "<catalog xmlns:x=\"urn:x\" updated=\"2023-01-05\">\n"
    "  <!-- four books and a magazine -->\n"
    "  <book id=\"b1\" category=\"cooking\" lang=\"en\">\n"
    "    <title lang=\"en\">Everyday Italian</title>\n"
    "    <author>Giada De Laurentiis</author>\n"
    "    <year>2005</year>\n"
    "    <price>30.00</price>\n"
    "  </book>\n"
    "  <book id=\"b2\" category=\"children\">\n"
    "    <title lang=\"en-GB\">Harry Potter</title>\n"
    "    <author>J K. Rowling</author>\n"
    "    <year>2005</year>\n"
    "    <price>29.99</price>\n"
    "  </book>\n"
    "  <book id=\"b3\" category=\"web\">\n"
    "    <title lang=\"de\">XQuery Kick Start</title>\n"
    "    <author>James McGovern</author>\n"
    "    <author>Per Bothner</author>\n"
    "    <year>2003</year>\n"
    "    <price>49.99</price>\n"
    "  </book>\n"
    "  <book id=\"b4\" category=\"web\" cover=\"paperback\">\n"
    "    <title>Learning XML</title>\n"
    "    <author>Erik T. Ray</author>\n"
    "    <year>2003</year>\n"
    "    <price>39.95</price>\n"
    "  </book>\n"
    "  <x:magazine x:issue=\"12\"><![CDATA[<not> a tag & no entity]]></x:magazine>\n"
    "  <?render mode=\"fast\"?>\n"
    "  <note kind=' single\tquoted\n  '>Tab&#9;and &amp; &lt;escapes&gt; &#x263A; &quot;q&quot; &apos;</note>\n"
    "  <numbers><n>1</n><n>-2.5</n><n>1e3</n><n>0x1F</n><n>  7 </n><n>abc</n>"
    "<n>18446744073709551615</n><n>-9223372036854775808</n><n>yes</n><n></n></numbers>\n"
    "</catalog>\n";

// What the library writes goes to standard output as it is.
struct Out : xml_writer {
    // printf and this fwrite share stdout, so saved text lands between the lines printed around it
    // in call order.
    void write(const void *data, size_t size) { fwrite(data, 1, size, stdout); }
};

// What the library writes, summed up: its size and an FNV-1a hash.
struct Digest : xml_writer {
    // Both fields carry over from one write call to the next, so the digest depends on the bytes
    // and not on how the library splits them into chunks. The arithmetic is unsigned and wraps
    // modulo 2^32.
    unsigned hash, size;
    Digest() : hash(2166136261u), size(0) {}
    void write(const void *data, size_t n)
    {
        // Read as unsigned char, bytes from 0x80 up enter the hash as 128 to 255 whether plain
        // char is signed or not.
        const unsigned char *p = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < n; ++i)
            hash = (hash ^ p[i]) * 16777619u;
        size += static_cast<unsigned>(n);
    }
};

// The library's allocations, counted; once `budget` runs out they fail.
unsigned long allocations, releases, budget = ~0ul;
// A refused request changes neither counter, so once the budget is spent each further call fails
// until somebody sets it again. With a budget of 2, two calls succeed and the third returns null.
// The starting value ~0ul is in practice no limit.
void *countedAlloc(size_t size)
{
    if (budget == 0)
        return 0;
    --budget;
    ++allocations;
    return malloc(size);
}
// A null block is not counted, because no successful allocation stands behind it; counting it
// would upset the comparison of the two totals at the end of main.
void countedFree(void *block)
{
    if (block)
        ++releases;
    free(block);
}

const char *typeName(xml_node_type type)
{
    // Indexed by the numeric value of xml_node_type, so the order must follow the enumeration from
    // node_null to node_doctype. The unsigned comparison sends values past the table, and negative
    // ones, to "?".
    static const char *const names[] = {"null",    "document", "element",     "pcdata", "cdata",
                                        "comment", "pi",       "declaration", "doctype"};
    return unsigned(type) < sizeof names / sizeof *names ? names[type] : "?";
}

// The element names from the root to `node`, as a path.
void printPath(xml_node node)
{
    // Filled from the node upwards and printed from the end: a title gives title, book, catalog
    // and comes out as /catalog/book/title. The strings are borrowed from the tree. Beyond 64
    // levels the outermost names are dropped.
    const char *names[64];
    int depth = 0;
    for (xml_node n = node; n && n.type() != node_document && depth < 64; n = n.parent())
        names[depth++] = n.type() == node_element ? n.name() : typeName(n.type());
    // Nothing was collected for the document node, which the loop stops at, nor for a null node;
    // both print as a single slash.
    if (depth == 0)
        printf("/");
    while (depth > 0)
        printf("/%s", names[--depth]);
}

void printNode(const xpath_node &found)
{
    // An xpath_node holds a node or an attribute. For an attribute node() is empty and parent() is
    // the element that owns it, hence the path printed after "of".
    if (xml_attribute a = found.attribute()) {
        printf("@%s=\"%s\" of ", a.name(), a.value());
        printPath(found.parent());
    } else if (xml_node n = found.node()) {
        printf("%s ", typeName(n.type()));
        printPath(n);
        // Elements have no value of their own; their text sits in child nodes. So the value is
        // printed for the other types alone.
        if (n.type() != node_element)
            printf(" \"%s\"", n.value());
    } else {
        printf("(empty)");
    }
}

struct Walker : xml_tree_walker {
    // One slot per node type, indexed by the enumeration's value as in typeName. The node that
    // traverse starts from goes to begin and not to for_each, so it is not counted.
    int counts[9];
    Walker() { memset(counts, 0, sizeof counts); }
    bool begin(xml_node &node)
    {
        printf("begin %s\n", typeName(node.type()));
        return true;
    }
    // Runs once per descendant in document order. Returning false here would end the traversal
    // early.
    bool for_each(xml_node &node)
    {
        ++counts[node.type()];
        // The empty string padded to depth() * 2 columns makes the indentation: a node at depth 3
        // is preceded by six spaces.
        printf("%*s%s", depth() * 2, "", typeName(node.type()));
        if (*node.name())
            printf(" <%s>", node.name());
        for (xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
            printf(" %s=\"%s\"", a.name(), a.value());
        if (*node.value())
            printf(" \"%s\"", node.value());
        // The offset is the node's position in the parsed text, or -1 where the library cannot
        // tell.
        printf(" at %d\n", static_cast<int>(node.offset_debug()));
        return true;
    }
    bool end(xml_node &)
    {
        printf("end:");
        for (int t = 0; t < 9; ++t)
            printf(" %d", counts[t]);
        printf("\n");
        return true;
    }
};

// Stops at the first element that has more than one author.
struct ManyAuthors {
    bool operator()(xml_node node) const
    {
        // A null handle yields null from next_sibling, so an element without an author, or with
        // one, gives false without a separate test.
        return node.type() == node_element && node.child("author").next_sibling("author");
    }
};

// A compiled query, or the reason it does not compile: the library's own
// result where there are no exceptions, what it throws otherwise.
bool compile(xpath_query *&query, const char *text, xpath_variable_set *variables)
{
#ifdef PUGIXML_NO_EXCEPTIONS
    // Without exceptions the constructor returns an object even for a bad query, and the error is
    // kept inside it. The object therefore has to be tested, and deleted on failure.
    query = new xpath_query(text, variables);
    if (!*query) {
        printf("  error \"%s\" at %d\n", query->result().description(), static_cast<int>(query->result().offset));
        delete query;
        // Leaves the caller with null on failure, as the other branch does, so no pointer to the
        // deleted query gets out.
        query = 0;
        return false;
    }
    return true;
#else
    // If the constructor throws, the new expression frees its memory and never assigns, so this
    // null is what the caller keeps.
    query = 0;
    try {
        query = new xpath_query(text, variables);
        return true;
    } catch (const xpath_exception &e) {
        // This says "thrown" where the build without exceptions says "error", so outputs can be
        // compared only between builds with the same exception setting.
        printf("  thrown \"%s\" at %d\n", e.what(), static_cast<int>(e.result().offset));
    } catch (const std::bad_alloc &) {
        printf("  thrown bad_alloc\n");
    }
    return false;
#endif
}

void evaluate(const char *text, const xpath_node &context, xpath_variable_set *variables = 0)
{
    printf("%s\n", text);
    xpath_query *query;
    if (!compile(query, text, variables))
        return;
    char buffer[256];
    // The string is asked for whatever the query's type, which exercises the conversions too. The
    // result is the full length plus the terminating zero, even if the buffer is too small: "1999"
    // gives 5, and a figure above 256 means the printed text was cut.
    size_t size = query->evaluate_string(buffer, sizeof buffer, context);
    switch (query->return_type()) {
    case xpath_type_number: {
        double value = query->evaluate_number(context);
        // Seventeen significant digits tell any two different doubles apart: 1 div 3 prints as
        // 0.33333333333333331.
        printf("  number %.17g \"%s\" (%d)\n", value, buffer, static_cast<int>(size));
        break;
    }
    case xpath_type_string: printf("  string \"%s\" (%d)\n", buffer, static_cast<int>(size)); break;
    case xpath_type_boolean: printf("  boolean %d \"%s\"\n", query->evaluate_boolean(context), buffer); break;
    case xpath_type_node_set: {
        // type() says whether the nodes are unsorted, in document order or in reverse. It is
        // printed, and the nodes listed as stored, before the sort below changes both.
        xpath_node_set set = query->evaluate_node_set(context);
        printf("  %d nodes, order %d, string \"%s\"\n", static_cast<int>(set.size()), static_cast<int>(set.type()),
               buffer);
        for (xpath_node_set::const_iterator it = set.begin(); it != set.end(); ++it) {
            printf("    ");
            printNode(*it);
            printf("\n");
        }
        // first() means first in document order, not first in storage. For //book[not(@cover)]/@id
        // the reversed set begins with b3's id, yet b1's is printed; an empty set prints
        // "(empty)".
        set.sort(true);
        printf("    reversed, first: ");
        printNode(set.first());
        printf("\n");
        break;
    }
    default: printf("  type %d\n", static_cast<int>(query->return_type()));
    }
    // A query that failed to compile has returned earlier, so each query that reaches the switch
    // is released here once.
    delete query;
}

// Reads the tree without changing it, and must run before modify, which empties the numbers and
// removes the magazine that several queries look for.
void runQueries(xml_document &doc)
{
    printf("== queries\n");
    // Chosen for XPath 1.0's corners: round(-2.5) is -2 because halves go up, 7 mod -3 is 1
    // because the sign follows the dividend, and number('1e3') is NaN as exponents are not
    // allowed. NaN differs from itself, so number(.) = number(.) keeps just the n elements that
    // are numbers. upper-case and max do not exist in XPath 1.0 and take the error path.
    static const char *const fromRoot[] = {
        // numbers
        "count(//book)",
        "sum(//book/price)",
        "sum(//price) div count(//price)",
        "round(2.5)",
        "round(-2.5)",
        "round(-0.4)",
        "floor(-1.5)",
        "ceiling(1.2)",
        "1 div 0",
        "-1 div 0",
        "0 div 0",
        "7 mod -3",
        "-7 mod 3",
        "5.5 mod 2",
        "1 div 3",
        "number('  12.5 ')",
        "number('1e3')",
        "number('.5') + number('5.')",
        "-(-2) * 3 - 4 div 8",
        "100000000000000000000 * 10",
        "0.000001 * 0.001",
        "-0",
        "string-length(//book[2]/title)",
        "count(//*)",
        "count(//@*)",
        "count(//node())",
        "count(//text())",
        "sum(//n[number(.) = number(.)])",
        "number(//year) + 1",
        "count(/catalog/book[1]/following::*)",
        "count(//book[last()]/preceding::title)",
        // strings
        "concat('a', //book[1]/title, 'b', 1.50, true())",
        "substring('12345', 1.5, 2.6)",
        "substring('12345', 0, 3)",
        "substring('12345', 0 div 0, 3)",
        "substring('12345', -42, 1 div 0)",
        "substring-before('1999/04/01', '/')",
        "substring-after('1999/04/01', '/')",
        "substring-after('abc', '')",
        "translate('bar', 'abc', 'ABC')",
        "translate('--aaa--', 'abc-', 'ABC')",
        "normalize-space('  a \t b\n  c ')",
        "string(//book[3]/@id)",
        "string(1 div 3)",
        "string(-0.0000001)",
        "string(123456789012345678)",
        "string(2 div 3 * 3)",
        "string(//note)",
        "string(//x:magazine)",
        "local-name(//*[last()])",
        "name(/*)",
        "name(//x:magazine/@*)",
        "local-name(//x:magazine)",
        "namespace-uri(//x:magazine)",
        "name(//processing-instruction())",
        "string(//processing-instruction('render'))",
        "string(//comment())",
        "upper-case('x')",
        // booleans
        "boolean(//book)",
        "not(//magazine)",
        "true() and false() or 1 = 1",
        "'abc' < 'abd'",
        "//price > 45",
        "//price = 30",
        "//book/@category = 'web'",
        "//book/@category != 'web'",
        "count(//book[lang('en')])",
        "boolean(//title[lang('en')])",
        "contains(//book[2]/title, 'Pot')",
        "starts-with(//author, 'Gia')",
        "1 = 1.0",
        "'1' = 1",
        "true() = 'false'",
        "//year = //year",
        "not(//n[. = 'abc'])",
        // node sets
        "//book[price > 30]/title",
        "//book[@category='web'][last()]",
        "/catalog/book[position() mod 2 = 1]/@id",
        "//title[@lang] | //price[. < 30]",
        "//book[2]/following-sibling::*",
        "//price[1]/ancestor::*",
        "//book[last()]/preceding::title",
        "//@*[starts-with(name(), 'c')]",
        "//text()[contains(., 'XML')]",
        "//book[not(@cover)]/@id",
        "//book[author[2]]",
        "//*[count(*) > 4]",
        "(//author)[position() > 3]",
        "//book[year = 2003 and price < 45]",
        "//n[. = 1]",
        "/catalog/*[self::book or self::note][last()]",
        "//book/title/text()",
        "//n[string-length(normalize-space()) = 0]",
        "//x:magazine/@x:issue",
        "/descendant::year[2]/parent::*/@id",
        "//book[@id = 'b3']/descendant-or-self::node()[self::author]",
        "//node()[self::comment() or self::processing-instruction()]",
        "//book[position() = last() - 1]",
        "(//book | //book/title)[5]",
        "//catalog/namespace::*",
        "//price[. = max(//price)]",
    };
    for (size_t i = 0; i < sizeof fromRoot / sizeof *fromRoot; ++i)
        evaluate(fromRoot[i], doc);

    printf("== from the second book\n");
    // The book with id b2 becomes the context node. From there following-sibling::*[2] is b4,
    // count(ancestor-or-self::node()) is 3 (book, catalog, document), and position() and last()
    // are both 1, since the context holds a single node.
    xpath_node second = doc.select_node("//book[2]");
    static const char *const fromBook[] = {
        "title",
        "../book[last()]/@id",
        "preceding-sibling::book/@id",
        "following-sibling::*[2]",
        "count(ancestor-or-self::node())",
        "position()",
        "last()",
        "string(@category)",
        ".//text()",
        "/catalog/@updated",
    };
    for (size_t i = 0; i < sizeof fromBook / sizeof *fromBook; ++i)
        evaluate(fromBook[i], second);
    printf("== from an attribute\n");
    // The parent of an attribute is its element, so this gives the book b3, and string() below
    // gives the attribute's value, web.
    evaluate("..", doc.select_node("//book[3]/@category"));
    evaluate("string()", doc.select_node("//book[3]/@category"));

    printf("== variables\n");
    xpath_variable_set variables;
    // The type of the argument fixes the type of the variable: double, string, bool and node set
    // here. A query refers to the variables in the set, so the set must outlive it; evaluate
    // deletes its query before it returns.
    variables.set("min", 35.0);
    variables.set("cat", "web");
    variables.set("flag", true);
    variables.set("books", doc.select_nodes("//book"));
    // The set keeps ownership of the variable; the pointer merely allows its value to be assigned
    // afterwards.
    xpath_variable *changed = variables.add("changed", xpath_type_number);
    changed->set(2.0);
    // With min at 35 the first query finds the titles of b3 and b4. As a number, $changed is a
    // position in $books[$changed], so it picks b2, and 2003 + 2 makes 2005 in the fifth.
    // $undefined fails at compile time, when names are looked up.
    static const char *const withVariables[] = {
        "//book[price > $min]/title",
        "count($books[@category = $cat])",
        "$flag and count($books) = 4",
        "string($books[$changed]/@id)",
        "$books[title = 'Learning XML']/year + $changed",
        "$undefined",
        "concat($cat, '-', $min, '-', $flag)",
    };
    for (size_t i = 0; i < sizeof withVariables / sizeof *withVariables; ++i)
        evaluate(withVariables[i], doc, &variables);
    // Types print as enumeration values, here 2 3 4 1 for number, string, boolean and node set.
    printf("variable types %d %d %d %d, min %g, cat %s\n", variables.get("min")->type(), variables.get("cat")->type(),
           variables.get("flag")->type(), variables.get("books")->type(), variables.get("min")->get_number(),
           variables.get("cat")->get_string());

    printf("== queries that do not compile\n");
    // Besides syntax errors these include type errors found while compiling, such as 1 | 2, whose
    // operands are not node sets. The printed offset shows where the parser gave up.
    static const char *const broken[] = {
        "//book[",
        "count(",
        "1 +",
        "foo()",
        "//book/@",
        "concat('a')",
        "substring()",
        "'unterminated",
        "1 | 2",
        "//book[position() = ]",
        "@@",
        "child::",
        "unknown::node()",
        "$",
        "(1",
        "a/b/c]",
        "",
    };
    for (size_t i = 0; i < sizeof broken / sizeof *broken; ++i)
        evaluate(broken[i], doc);

    printf("== a node set asked of a number\n");
    // The query compiles, but its result is a number. Without exceptions the library answers with
    // an empty set and 0 nodes is printed; otherwise it throws.
    xpath_query number("count(//book)");
#ifdef PUGIXML_NO_EXCEPTIONS
    printf("%d nodes\n", static_cast<int>(number.evaluate_node_set(doc).size()));
#else
    try {
        printf("%d nodes\n", static_cast<int>(number.evaluate_node_set(doc).size()));
    } catch (const xpath_exception &e) {
        printf("thrown \"%s\"\n", e.what());
    }
    try {
        // The returned set is dropped, as the call is made for its exception. Catching it by the
        // base class checks that xpath_exception really derives from std::exception.
        doc.select_nodes("//book[");
    } catch (const std::exception &e) {
        printf("thrown as a std::exception: \"%s\"\n", e.what());
    }
#endif
}

void printSaved(const xml_node &node, const char *label, unsigned flags, xml_encoding encoding = encoding_utf8)
{
    printf("-- %s\n", label);
    Out out;
    node.print(out, "  ", flags, encoding);
    printf("--\n");
}

// Used where the bytes are unfit for printing, as UTF-16 and UTF-32 put zero bytes into the
// output.
void printDigest(const xml_document &doc, const char *label, unsigned flags, xml_encoding encoding)
{
    Digest digest;
    doc.save(digest, "\t", flags, encoding);
    printf("%s: %u bytes, hash %08x\n", label, digest.size, digest.hash);
}

void readNumbers(xml_node numbers)
{
    for (xml_node n = numbers.first_child(); n; n = n.next_sibling()) {
        // The handle refers to the element's first text child. The empty n has none, so each
        // conversion returns its argument: -1, 7, -0.5 and so on. The n holding abc does have
        // text, so its integers come out as 0 and not as the defaults, which were picked to
        // differ.
        xml_text t = n.text();
        printf("\"%s\": int %d uint %u double %.17g float %.9g bool %d llong %lld ullong %llu empty %d\n", t.get(),
               t.as_int(-1), t.as_uint(7), t.as_double(-0.5), static_cast<double>(t.as_float(1.5f)), t.as_bool(true),
               t.as_llong(-3), t.as_ullong(3), t.empty());
    }
}

void modify(xml_document &doc)
{
    printf("== modified\n");
    xml_node catalog = doc.child("catalog");
    xml_node book = catalog.append_child("book");
    // The type of each value selects an overload: string, int, double, float, long long, unsigned
    // long long, unsigned and bool. Dropping a suffix such as f or u would send the value through
    // a different conversion.
    book.append_attribute("id") = "b5";
    book.append_attribute("pages") = 412;
    book.append_attribute("weight") = 0.675;
    book.append_attribute("small") = 1e-7;
    book.append_attribute("float") = 0.1f;
    book.append_attribute("ratio") = -2.0 / 3.0;
    book.append_attribute("big") = 123456789012345ll;
    book.append_attribute("huge") = 18446744073709551615ull;
    book.append_attribute("unsigned") = 4000000000u;
    book.append_attribute("stocked") = true;
    book.prepend_attribute("first").set_value("yes");
    // Placed relative to id rather than at the end, so with the prepended attribute the order
    // begins first, id, after-id, pages.
    book.insert_attribute_after("after-id", book.attribute("id")).set_value(-17);
    book.append_child("title").text().set("Added <later> & \"quoted\"");
    book.append_child("price").text().set(12.5);
    // XML forbids two hyphens inside a comment and ]]> inside CDATA. The tree accepts both values
    // as given; the writer has to break up the hyphens and split the CDATA into two sections.
    book.append_child(node_comment).set_value(" a comment -- with dashes ");
    book.append_child(node_cdata).set_value("cdata ]]> inside");
    xml_node pi = book.append_child(node_pi);
    pi.set_name("php");
    pi.set_value("echo 1;");
    // An element just inserted has no text child; assigning through text() creates one.
    book.insert_child_before("isbn", book.child("title")).text() = 9780596002916ll;

    xml_node b4 = catalog.find_child_by_attribute("book", "id", "b4");
    b4.remove_attribute("cover");
    b4.attribute("category").set_name("genre");
    // Copies b4 behind the first book, b1, after the two edits above, so the copy lacks cover and
    // has genre too. Setting the id touches the copy alone.
    catalog.insert_copy_after(catalog.child("book"), b4).attribute("id") = "b1-copy";
    // Moves b4 ahead of b1 without making a new node, so the handle stays valid. From here on
    // catalog.child("book") means b4, which the lookups and the partial save below depend on.
    catalog.insert_move_before(b4, catalog.child("book"));
    catalog.remove_child(catalog.child("x:magazine"));
    catalog.child("numbers").remove_children();
    catalog.child("numbers").set_name("emptied");
    // The parse options did not keep whitespace between elements, so the first child is the
    // comment and not a line break.
    catalog.first_child().set_value(" comment changed ");
    xml_node declaration = doc.first_child();
    declaration.append_attribute("standalone") = "yes";

    const char extra[] = "<extra a='1'>x<y/>&amp;</extra><more/>";
    // strlen leaves out the terminating zero, which is not part of the markup. The two elements
    // become the last children of catalog, without needing a common root.
    xml_parse_result appended = catalog.append_buffer(extra, strlen(extra));
    printf("appended: %s at %d\n", appended.description(), static_cast<int>(appended.offset));
    // Six characters, again without the zero. The element is never closed, so this prints a parse
    // error.
    xml_parse_result broken = catalog.append_buffer("<open>", 6);
    printf("appended broken: %s at %d\n", broken.description(), static_cast<int>(broken.offset));
    catalog.child("extra").remove_attributes();

    // The search goes depth first and stops at the first match, b3, the one book with a second
    // author.
    xml_node many = doc.find_node(ManyAuthors());
    printf("many authors: ");
    printNode(many);
    // Both lookups take the first match in the current order, so they report the moved b4:
    // Learning XML and 2003.
    printf(", first by path: %s, child value %s\n", doc.first_element_by_path("catalog/book/title").child_value(),
           catalog.child("book").child_value("year"));
    printf("last child %s, previous sibling %s\n", catalog.last_child().name(),
           catalog.last_child().previous_sibling().name());

    printSaved(doc, "default", format_default);
    printSaved(doc, "raw", format_raw);
    printSaved(catalog.child("book"), "single quotes, attributes indented",
               format_indent | format_attribute_single_quote | format_indent_attributes);
    // Markup characters in the text are written unescaped, so the added title's <later> & appears
    // literally and the result is not well-formed XML.
    printSaved(book, "no escapes, no empty tags", format_raw | format_no_escapes | format_no_empty_element_tags);
    // The note holds U+263A, which Latin-1 cannot represent; the library writes a question mark in
    // its place.
    printSaved(catalog.child("note"), "latin-1", format_raw, encoding_latin1);
    // Counts through the enumeration, which relies on its values being contiguous from
    // encoding_utf8 to encoding_latin1. The labels are the same, so a line is identified by its
    // position.
    for (int e = encoding_utf8; e <= encoding_latin1; ++e)
        printDigest(doc, "encoding", format_default | format_write_bom, static_cast<xml_encoding>(e));
}

void roundTrip(const xml_document &doc)
{
    printf("== files written and read\n");
    // A file written as text has CR-LF lines, which a document read with
    // its line ends normalised reads as the same text
    static const struct {
        unsigned flags;
        xml_encoding encoding;
    } kinds[] = {{format_default, encoding_utf16_be},
                 {format_default | format_save_file_text, encoding_utf8},
                 {format_raw | format_write_bom, encoding_utf32_le}};
    // Taken in the default format and encoding, as are the digests of what is read back. The
    // comparison is thus between documents, not between the differing bytes of the files.
    Digest original;
    doc.save(original);
    for (size_t k = 0; k < sizeof kinds / sizeof *kinds; ++k) {
        bool saved = doc.save_file("pugixml_out.xml", "  ", kinds[k].flags, kinds[k].encoding);
        xml_document again;
        // The encoding is left for the library to detect. parse_full is needed to keep the
        // comments, declaration, doctype and processing instructions; with the default options the
        // digest would lack them.
        xml_parse_result loaded = again.load_file("pugixml_out.xml", parse_full);
        Digest read;
        again.save(read);
        printf("saved %d, loaded: %s, encoding %d, %u bytes, hash %08x, as written %d\n", saved, loaded.description(),
               loaded.encoding, read.size, read.hash, read.hash == original.hash && read.size == original.size);
    }
    xml_document copy;
    // Copies the whole tree, so copy shares no nodes with doc.
    copy.reset(doc);
    Digest copied;
    copy.save(copied);
    printf("copy %d\n", copied.hash == original.hash);
    xml_document missing;
    printf("missing: %s\n", missing.load_file("no/such/file.xml").description());
}

void parseBroken()
{
    printf("== broken documents\n");
    // Not all of these are errors to the parser, so the outcome is printed and not judged. A \x
    // escape swallows all hex digits that follow, so a letter from a to f must not come directly
    // after one.
    static const char *const texts[] = {
        "<a><b></a>",
        "<a attr=1/>",
        "<a>&unknown; &#xZZ; &#1114112;</a>",
        "<!-- unterminated",
        "<a></a><b/>",
        "<?xml version='1.0'?><a>",
        "",
        "   ",
        "<a>text</a>trailing",
        "<a b='1' b='2'/>",
        "<a><![CDATA[x]></a>",
        "<!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a/>",
        "<a\x01/>",
        "</a>",
        "<a>\xef\xbb\xbf</a>",
        "<1a/>",
        "<a x='<'/>",
        "<a><?pi?></a>",
    };
    for (size_t i = 0; i < sizeof texts / sizeof *texts; ++i) {
        xml_document doc;
        // Each text is loaded twice into the same document; loading discards the earlier tree. The
        // second pass adds parse_fragment, which accepts text at the top level and input without a
        // document element.
        for (int fragment = 0; fragment < 2; ++fragment) {
            xml_parse_result r = doc.load_string(texts[i], fragment ? parse_full | parse_fragment : parse_full);
            printf("%d%s: %s at %d, encoding %d, first %s <%s>\n", static_cast<int>(i), fragment ? " fragment" : "",
                   r.description(), static_cast<int>(r.offset), r.encoding, typeName(doc.first_child().type()),
                   doc.first_child().name());
        }
    }
}

void failAllocations()
{
    printf("== allocations that fail\n");
    for (unsigned long n = 0; n < 12; ++n) {
        // Set before the load, so the parser draws on it first and the query gets what is left.
        // Small values stop the parse itself, larger ones let it finish and stop the query.
        budget = n;
        xml_document doc;
        // Running out of memory while parsing is reported in the result in either build, so the
        // load needs no try block.
        xml_parse_result r = doc.load_string(kCatalog, parse_full);
        printf("after %lu: parse %s", n, r.description());
#ifdef PUGIXML_NO_EXCEPTIONS
        // With enough memory this finds 7 nodes: the titles of b3 and b4 and five authors.
        xpath_query query("//book[price > 35]/title | //author");
        printf(", query %s", query.result().description());
        if (query)
            printf(", %d nodes", static_cast<int>(query.evaluate_node_set(doc).size()));
#else
        try {
            xpath_query query("//book[price > 35]/title | //author");
            printf(", %d nodes", static_cast<int>(query.evaluate_node_set(doc).size()));
        } catch (const std::bad_alloc &) {
            printf(", thrown bad_alloc");
        } catch (const xpath_exception &e) {
            printf(", thrown \"%s\"", e.what());
        }
#endif
        printf("\n");
        // Lifts the limit again, so nothing after this round, including the next section, runs
        // short.
        budget = ~0ul;
    }
}

void loadFile(const char *path)
{
    xml_document doc;
    xml_parse_result r = doc.load_file(path, parse_default | parse_declaration | parse_comments | parse_pi);
    printf("%s: %s at %d, encoding %d\n", path, r.description(), static_cast<int>(r.offset), r.encoding);
    // A file that fails to parse gets the error line and no figures, so those below describe
    // complete trees.
    if (!r)
        return;
    xpath_query elements("count(//*)"), text("string-length(string(/))"), names("name(//*[last()])");
    char last[64];
    // Writes at most 63 characters and the terminating zero; a longer name is cut.
    names.evaluate_string(last, sizeof last, doc);
    printf("  %g elements, %g characters, last %s\n", elements.evaluate_number(doc), text.evaluate_number(doc), last);
    printDigest(doc, "  utf-8", format_default, encoding_utf8);
    printDigest(doc, "  utf-16", format_raw, encoding_utf16_le);
    printDigest(doc, "  utf-32", format_indent_attributes, encoding_utf32_be);
}

}  // namespace

int main(int argc, char **argv)
{
    // Must come before the library allocates anything: a block obtained from one allocator and
    // released through another would break the count and possibly the heap.
    set_memory_management_functions(countedAlloc, countedFree);
    {
        // The braces around this part matter: doc is destroyed at the closing one, so its memory
        // is already released when the totals are printed.
        xml_document doc;
        xml_parse_result r = doc.load_string(kCatalog, parse_full);
        printf("parsed: %s at %d, encoding %d, %d\n", r.description(), static_cast<int>(r.offset), r.encoding,
               static_cast<bool>(r));
        Walker walker;
        doc.traverse(walker);
        // Runs before modify, which removes the contents of the numbers element.
        readNumbers(doc.child("catalog").child("numbers"));
        runQueries(doc);
        modify(doc);
        roundTrip(doc);
        parseBroken();
        failAllocations();
        printf("== files\n");
        for (int i = 1; i < argc; ++i)
            loadFile(argv[i]);
    }
    printf("allocations %lu, releases %lu\n", allocations, releases);
    // The exit status is 0 only if each counted block was released, including those from the
    // rounds with failing allocations; the other results are just printed.
    return allocations == releases ? 0 : 1;
}
