// Elements of a response written as text, byte for byte as the libxml2 text writer writes them
// (no indentation): a record's fields go to the writer in one raw write instead of three writer
// calls, a name copy and an escaped copy per field.
#pragma once

#include <string>
#include <string_view>

#include <libxml/xmlwriter.h>

namespace qvu::serviceapi {

// Element content escaped as the writer escapes it: & < > " and carriage return.
void AppendEscapedContent(std::string& out, std::string_view text);
// "<name>text</name>", the text escaped.
void AppendTextElement(std::string& out, std::string_view name, std::string_view text);
// "<name>decimal</name>".
void AppendNumberElement(std::string& out, std::string_view name, unsigned long long value);

// Writes `text` raw at the writer's position; nothing at all for an empty text, so that an
// element left empty still closes as "<name/>". False when the writer fails.
bool WriteRawText(xmlTextWriter* writer, const std::string& text);

}  // namespace qvu::serviceapi
