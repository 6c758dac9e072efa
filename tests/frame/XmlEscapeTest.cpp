// Control-file escaping: every name reads back from the XML exactly as it was, line breaks and tabs
// included; what no XML document can hold is found before a control file is written.
#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include "frame/XmlEscape.h"

namespace {

TEST(XmlEscape, NamesReadBackWhole) {
  const QString names[] = {
      "plain", "Tom & Jerry <1>", "say \"hi\" 'now'", "tab\tonly", "line\nbreak", "cr\rlf\r\n", "  lead and trail  ",
      QString::fromUtf8("Grüße 你好 \xF0\x9F\x8E\xAC"),
  };
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QXmlStreamReader xml("<a v=\"" + XmlEscape(name) + "\">" + XmlEscape(name) + "</a>");
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.attributes().value("v").toString(), name);
    EXPECT_EQ(xml.readElementText(), name);
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(XmlCannotHold(name), -1);
  }
}

TEST(XmlEscape, WhatNoDocumentCanHoldIsFoundAndNeverDropped) {
  struct Case {
    QString name;
    qsizetype at;
  };
  const Case cases[] = {
      {QString("a\x01z"), 1},
      {QString("ab\x1F"), 2},
      {QString(QChar(0xFFFE)) + "x", 0},
      {"x" + QString(QChar(0xFFFF)), 1},
      {"lone " + QString(QChar(0xD800)) + "high", 5},
      {"lone " + QString(QChar(0xDC00)), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    EXPECT_EQ(XmlCannotHold(c.name), c.at);
    // Written as a reference, so that a tool refuses it rather than reading another name.
    EXPECT_TRUE(XmlEscape(c.name).contains(QStringLiteral("&#")));
  }
}

}  // namespace
