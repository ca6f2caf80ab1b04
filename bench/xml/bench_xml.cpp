// Parse speed of the wide-string XML parser against libxml2's xmlReadMemory on the same
// documents, generated here. Both sides include building and freeing the tree; our parser is
// given the document as wide text (its input form), libxml2 the UTF-8 bytes.
// Prints MB/s (of the UTF-8 size) for both and, last, the ratio of our total time to libxml2's.
#include <libxml/parser.h>
#include <malloc.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "src/common/text/help_option.h"
#include "src/common/xmlParser/xmlParser.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string serviceResponse() {
  std::string d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GetFCoEDevice_OUTPUT>\n\t<RetVal>0</RetVal>\n";
  d += "\t<XML_FCOE_R_INFO_OUTPUT>\n\t\t<PhyPnpId>UENJXFZFTl9GMUE2JkRFVl8yNzkxJlNVQlNZU18xMjM0</PhyPnpId>\n";
  for (int i = 0; d.size() < 1900; i++) {
    d += "\t\t<target_" + std::to_string(i) + ">\n\t\t\t<wwpn>20:00:02:a7:d5:c2:b4:" + std::to_string(10 + i) +
         "</wwpn>\n\t\t\t<portId>0x01" + std::to_string(1000 + i) + "</portId>\n\t\t\t<state>Online &amp; ready</state>\n\t\t</target_" +
         std::to_string(i) + ">\n";
  }
  d += "\t</XML_FCOE_R_INFO_OUTPUT>\n</GetFCoEDevice_OUTPUT>\n";
  return d;
}

std::string manySmallElements() {
  std::string d = "<?xml version=\"1.0\"?>\n<items>\n";
  for (int i = 0; d.size() < (1u << 20); i++)
    d += "  <item id=\"" + std::to_string(i) + "\" kind=\"k" + std::to_string(i % 7) + "\"><v>" + std::to_string(i * 31) +
         "</v><flag/></item>\n";
  d += "</items>\n";
  return d;
}

std::string longTextsAndAttributes() {
  std::string word = "lorem ipsum dolor sit amet, consectetur adipiscing elit &amp; more ";
  std::string attr, text;
  while (attr.size() < 300) attr += word;
  while (text.size() < 4000) text += word;
  std::string d = "<doc>\n";
  for (int i = 0; d.size() < (1u << 20); i++)
    d += "<entry name=\"n" + std::to_string(i) + "\" description=\"" + attr + "\" note='" + attr + "'>" + text +
         "</entry>\n";
  d += "</doc>\n";
  return d;
}

std::wstring widen(const std::string& s) {
  std::wstring w(s.size(), L'\0');
  w.resize(std::mbstowcs(w.data(), s.c_str(), s.size() + 1));
  return w;
}

double oursOnce(const std::wstring& doc, int reps) {
  const auto t0 = Clock::now();
  for (int i = 0; i < reps; i++) {
    xmlparser::XMLResults r{};
    xmlparser::XMLNode n = xmlparser::XMLNode::parseString(doc.c_str(), nullptr, &r);
    if (r.error != xmlparser::eXMLErrorNone || n.isEmpty()) {
      std::fprintf(stderr, "parse failed: %d\n", r.error);
      std::exit(1);
    }
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double libxmlOnce(const std::string& doc, int reps) {
  const auto t0 = Clock::now();
  for (int i = 0; i < reps; i++) {
    xmlDocPtr d = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "bench.xml", nullptr, 0);
    if (!d) {
      std::fprintf(stderr, "libxml2 parse failed\n");
      std::exit(1);
    }
    xmlFreeDoc(d);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (qvu::AnswerHelp(argc, argv, "usage: bench_xml [--quick]\n")) return 0;
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // Keep freed memory in the process: otherwise each parse of a 1 MB document pays for
  // returning its tree to the kernel and faulting it back, which on virtual machines costs
  // more than parsing and depends on what the previous run left behind. Same for both sides.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  xmlInitParser();
  struct Doc {
    const char* name;
    std::string utf8;
  };
  const Doc docs[] = {
      {"2 KB ServiceAPI response", serviceResponse()},
      {"1 MB of small elements", manySmallElements()},
      {"1 MB of long texts and attributes", longTextsAndAttributes()},
  };
  const double bytesPerDoc = quick ? 1e6 : 32e6;  // parsed per round and parser
  const int rounds = quick ? 1 : 5;
  double oursTotal = 0, libxmlTotal = 0;
  for (const Doc& d : docs) {
    const std::wstring wide = widen(d.utf8);
    const int reps = std::max(1, static_cast<int>(bytesPerDoc / static_cast<double>(d.utf8.size())));
    oursOnce(wide, 1);  // warm-up: the heap grows to its working size once
    libxmlOnce(d.utf8, 1);
    double ours = 1e30, theirs = 1e30;
    for (int r = 0; r < rounds; r++) {  // best of the rounds, interleaved
      ours = std::min(ours, oursOnce(wide, reps));
      theirs = std::min(theirs, libxmlOnce(d.utf8, reps));
    }
    const double mb = static_cast<double>(d.utf8.size()) * reps / 1e6;
    std::printf("%-36s ours %8.1f MB/s   libxml2 %8.1f MB/s\n", d.name, mb / ours, mb / theirs);
    oursTotal += ours;
    libxmlTotal += theirs;
  }
  xmlCleanupParser();
  std::printf("xml parse ratio vs libxml2: %.2f\n", oursTotal / libxmlTotal);
  return 0;
}
