/*
 * Feeds texts to StateText::isPlainElementXml and checks its yes or no: first a table of accepted
 * and refused forms, then deep nesting and a null pointer. The check judges form alone, so a root
 * element of another name passes. Text goes in as a pointer and a byte count.
 */
#include "plugin/StateText.h"

#include <gtest/gtest.h>

#include <string>

TEST (StateText, AcceptsOnlyThePlainXmlTheStateIsWrittenIn)
{
    // The bytes c3 a9 make one valid two-byte UTF-8 character; ff can occur nowhere in UTF-8.
    const std::pair<std::string, bool> cases[] {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TarvikTuner><PARAM id=\"gain\" value=\"-6.0\"/></TarvikTuner>", true },
        { "<TarvikTuner/>", true },
        { "  <a x='1' y=\"&amp;\">\n  <b/> <c k=\"\xc3\xa9\"></c>\n</a>  ", true },
        { "<Other><PARAM id=\"gain\" value=\"6\"/></Other>", true },
        { "", false },
        { "hello", false },
        { "<a>text</a>", false },                                        // text content
        { "<a><!-- comment --></a>", false },                            // comment
        { "<a><?pi x?></a>", false },                                    // processing instruction inside
        { "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>", false }, // a second header
        { "<!DOCTYPE a><a/>", false },
        { "<a><![CDATA[x]]></a>", false },
        { "<a></b>", false },             // mismatched close
        { "<a>", false },                 // unclosed
        { "<a/><b/>", false },            // two roots
        { "<a x=\"1\"y=\"2\"/>", false }, // attributes not separated
        { "<a x=1/>", false },            // unquoted value
        { "<a x=\"<\"/>", false },
        { "<1a/>", false },
        { "<a>\xff</a>", false }, // not UTF-8
        { std::string (20, '<') + "a/>", false },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (StateText::isPlainElementXml (text.data(), (int) text.size()), expected) << text;

    // Forty levels, opened and closed in balance, so only the depth can be the reason to refuse
    // it.
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "<a>";
    for (int i = 0; i < 40; ++i)
        deep += "</a>";
    EXPECT_FALSE (StateText::isPlainElementXml (deep.data(), (int) deep.size()));
    // Null is refused even when the length claims ten bytes.
    EXPECT_FALSE (StateText::isPlainElementXml (nullptr, 10));
}
