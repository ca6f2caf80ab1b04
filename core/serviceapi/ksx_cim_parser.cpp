/*
 * Builds the XML document of a numbered request, keeps what came back and reads or rewrites values
 * in response trees. The request number drives it all: its command name in APINumStringTable
 * yields the input and output element names, so the number must be set before a document is built
 * or a response parsed. Readers go through LoadOutput, whose tree may be shared, while
 * LoadXMLStream parses a tree of the caller's own that may be changed. GetValuesFromXML and
 * SetValuesToXML are counterparts, turning decimal element texts into hexadecimal and back when
 * conversion is asked for.
 */
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/api/qvu_exception.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string_view>

#include "core/serviceapi/cim_session.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_log.h"

KSXCIMParser::KSXCIMParser() : m_xmlHeader(L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>") {}

KSXCIMParser::KSXCIMParser(APINumber number, const std::wstring& document)
    : m_requestXML(document), m_apiNumber(number) {}

// The XML header stays, so the object can be used again. With the number back at API_NONE no
// command name is found, and parsing fails until a new number is set.
void KSXCIMParser::ClearAllProperties() {
  m_apiNumber = API_NONE;
  m_requestXML.clear();
  ClearResultValues();
}

// Without an answer the reference is to a static empty string, so it is valid in either case. A
// reference to a real answer should not be kept across ClearResultValues, which may release the
// string.
const std::wstring& KSXCIMParser::GetResponseXML() const {
  static const std::wstring none;
  return m_responseXML ? *m_responseXML : none;
}

void KSXCIMParser::ClearResultValues() {
  // Gives up only this object's share; a session that also holds the answer keeps it.
  m_responseXML.reset();
  m_retVal.clear();
  m_apiRetValue.clear();
}

namespace {

// The command name of request `number`; empty when it has none.
std::wstring_view CommandNameOf(APINumber number) {
  // A number of zero or below is turned away before the search. The table ends with a row numbered
  // API_NONE, which the loop relies on to stop.
  if (number <= 0) return {};
  for (const APINumStringStruct* row = APINumStringTable; row->number != API_NONE; ++row)
    if (row->number == number) return row->name;
  return {};
}

}  // namespace

std::wstring KSXCIMParser::GetCommandName(APINumber number) {
  return std::wstring(CommandNameOf(number));
}

std::wstring KSXCIMParser::BuildRequestDocument(
    const std::vector<std::pair<std::wstring, std::wstring>>& children,
    const std::wstring& rawElements) const {
  // Written into one string sized once: every request of a command builds one of these.
  const std::wstring element = GetTagNameFromCmd(CommandNameOf(m_apiNumber), L"_INPUT");
  // Each element costs its name twice plus 5 characters for "<", ">", "</" and ">". The further 8
  // per child leave some room for escapes; a value that grows more only makes the string
  // reallocate.
  size_t size = m_xmlHeader.size() + 2 * element.size() + 5 + rawElements.size();
  for (const auto& [name, value] : children) size += 2 * name.size() + 5 + value.size() + 8;
  std::wstring doc;
  doc.reserve(size);
  const auto open = [&](const std::wstring& name) { doc += L'<', doc += name, doc += L'>'; };
  const auto close = [&](const std::wstring& name) { doc += L"</", doc += name, doc += L'>'; };
  doc += m_xmlHeader;
  open(element);
  for (const auto& [name, value] : children) {
    open(name);
    AppendXMLEscaped(doc, value);
    close(name);
  }
  doc += rawElements;
  close(element);
  return doc;
}

bool KSXCIMParser::LoadXMLStream(xmlparser::XMLNode& node, const std::wstring& text,
                                 APINumber number) {
  return ParseResponse(node, text, number, false);
}

bool KSXCIMParser::ParseResponse(xmlparser::XMLNode& node, const std::wstring& text,
                                 APINumber number, bool readOnly, const xmlparser::XMLCSTR* fields) {
  // API_NONE stands for the object's current number, which lets callers omit the argument.
  if (number == API_NONE) number = m_apiNumber;
  const std::wstring_view command = CommandNameOf(number);
  const std::wstring& document = text.empty() ? GetResponseXML() : text;
  xmlparser::XMLResults results{};
  if (command.empty() || document.empty()) {
    QVU_Log(L"Response XML or Command name are/is empty.");
    // Set by hand because no parser ran; it sends this case through the same log line and failure
    // return as a parse error, with `node` left as it was.
    results.error = xmlparser::eXMLErrorNoXMLData;
  } else {
    const std::wstring tag = GetTagNameFromCmd(command, L"_OUTPUT");
    // The session's tree is used only when the caller promises not to change it and the document
    // is this object's own answer to its own request. For a foreign text or another number,
    // m_requestXML would not describe the document, so it is parsed afresh and `fields` has no
    // effect.
    node = readOnly && text.empty() && number == m_apiNumber
               ? ParseSessionAnswer(number, m_requestXML, document, tag, results, fields)
               : xmlparser::XMLNode::parseString(document.c_str(), tag.c_str(), &results);
  }
  if (results.error != xmlparser::eXMLErrorNone) {
    QVU_Log(L"Failed to process the XML stream for the command " + std::wstring(command) + L" . Error code: " +
            std::to_wstring(static_cast<int>(results.error)) + L" Line: " +
            std::to_wstring(results.line) + L" Column:" + std::to_wstring(results.column));
    return false;
  }
  return true;
}

bool KSXCIMParser::LoadOutput(xmlparser::XMLNode& output, const xmlparser::XMLCSTR* fields) {
  return ParseResponse(output, L"", API_NONE, true, fields);
}

// Reads one element called `name`, or with `single` off the run name_0, name_1 and so on, up to
// `count` or the first gap. With conversion, separator "-" and count 2, the texts 10 and 255 give
// "0A-FF". `out` changes only if at least one element was found.
bool KSXCIMParser::GetValuesFromXML(xmlparser::XMLNode node, const std::wstring& name,
                                    unsigned count, std::wstring& out, bool single, bool already,
                                    bool convert, const std::wstring& separator) {
  std::wstring accumulated;
  bool read = false;
  for (unsigned i = 0; i < count && static_cast<int>(i) < node.nChildNode(); ++i) {
    const std::wstring element = single ? name : name + L"_" + std::to_wstring(i);
    const xmlparser::XMLNode child = node.getChildNode(element.c_str());
    if (child.isEmpty()) break;
    accumulated += toHexString(QVU_GetStringW(child.getText(0)), already, convert, single ? 0 : 2);
    read = true;
    if (!single && i < count - 1) accumulated += separator;
  }
  if (read) out = accumulated;
  return read;
}

// Reverses GetValuesFromXML on a tree the caller owns: "0A-FF" split at "-" writes 10 to name_0
// and 255 to name_1. When the values run out, the remaining elements keep their old text. Returns
// true once at least one element was written.
bool KSXCIMParser::SetValuesToXML(xmlparser::XMLNode& node, const std::wstring& name,
                                  unsigned count, std::wstring values, bool single, bool already,
                                  bool convert, const std::wstring& separators) {
  bool written = false;
  for (unsigned i = 0; i < count && static_cast<int>(i) < node.nChildNode() && !values.empty();
       ++i) {
    const std::wstring element = single ? name : name + L"_" + std::to_wstring(i);
    xmlparser::XMLNode child = node.getChildNode(element.c_str());
    if (child.isEmpty()) {
      QVU_Log(L"Tag Not Found" + name);
      break;
    }
    // The whole text goes into the one element, uncut, so separators inside a single value are
    // kept.
    if (single) {
      child.updateText(toDecString(values, already, convert).c_str(), 0);
      return true;
    }
    // Any one character of `separators` ends a piece, not the string as a whole: "-:" splits at a
    // dash or a colon.
    const size_t cut = values.find_first_of(separators);
    const std::wstring piece = values.substr(0, cut);
    values = cut == std::wstring::npos ? std::wstring() : values.substr(cut + 1);
    child.updateText(toDecString(piece, already, convert).c_str(), 0);
    written = true;
  }
  return written;
}

std::wstring KSXCIMParser::toHexString(const std::wstring& text, bool already, bool convert,
                                       int width) {
  if (!convert || already) return text;
  // Read as a 32-bit unsigned parse would; at its all-ones mark, read again as signed 64-bit.
  const unsigned long long u = std::wcstoull(text.c_str(), nullptr, 10);
  uint32_t narrow;
  if (u <= 0xFFFFFFFFULL) narrow = static_cast<uint32_t>(u);
  else if (0ULL - u <= 0xFFFFFFFFULL) narrow = static_cast<uint32_t>(u);  // "-5" wraps in 32 bits
  else narrow = 0xFFFFFFFFU;
  unsigned long long value = narrow;
  // The mark stands both for a real 4294967295 and for values that do not fit 32 bits. Read again,
  // "4294967295" gives FFFFFFFF, "5000000000" gives 12A05F200 and "-1" gives sixteen F digits,
  // while "-5" never gets here and stays FFFFFFFB.
  if (narrow == 0xFFFFFFFFU) {
    long long s = 0;
    std::swscanf(text.c_str(), L"%lld", &s);
    value = static_cast<unsigned long long>(s);
  }
  wchar_t buffer[40];
  std::swprintf(buffer, 40, L"%llX", value);
  std::wstring hex = buffer;
  // Pads with zeros on the left but never cuts: at width 2, 10 becomes "0A" and 256 stays "100".
  // Testing for a positive width first keeps a negative one out of the cast to size_t.
  if (width > 0 && hex.size() < static_cast<size_t>(width)) hex.insert(0, width - hex.size(), L'0');
  return hex;
}

std::wstring KSXCIMParser::toDecString(const std::wstring& text, bool already, bool convert) {
  if (!convert || already) return text;
  return std::to_wstring(QVU_GetULongValueW(text.c_str(), 16));
}

// Handles only API_HxapiGetAllPhyPnpIds; other requests are logged and refused. Ids are appended
// in document order and the list is not cleared, so callers wanting only this answer pass an empty
// one.
int KSXCIMParser::ProcessKSXResponseXMLAsList(std::list<std::wstring>& list) {
  xmlparser::XMLNode output;
  if (!LoadXMLStream(output)) return QVU_ERR_GENERIC;
  if (m_apiNumber != API_HxapiGetAllPhyPnpIds) {
    QVU_Log(L"Processing Logic not yet available for " + GetCommandName(m_apiNumber));
    return QVU_ERR_GENERIC;
  }
  for (int i = 0; i < output.nChildNode(); ++i) {
    const xmlparser::XMLNode child = output.getChildNode(i);
    const wchar_t* name = child.getName();
    if (name && std::wcscmp(name, L"PnpId") == 0) list.push_back(QVU_GetStringW(child.getText(0)));
  }
  return 0;
}

std::wstring KSXCIMParser::GetResponseXMLasFormatedStream(const std::wstring& text) {
  const std::wstring& document = text.empty() ? GetResponseXML() : text;
  xmlparser::XMLResults results{};
  const xmlparser::XMLNode root = xmlparser::XMLNode::parseString(document.c_str(), nullptr, &results);
  if (results.error != xmlparser::eXMLErrorNone) return GetResponseXML();
  wchar_t* formatted = root.createXMLString(1);
  std::wstring out = QVU_GetStringW(formatted);
  // The library allocates the formatted text and leaves it to the caller to free; `out` already
  // holds its own copy.
  std::free(formatted);
  return out;
}
