/*
 * Turns a Fabric into line-based text and back. FabricFileText walks the HBAs, ports, targets and
 * LUNs depth first and lets Writer lay down one record a line, so a record's parent is simply the
 * last one of the level above. ParseFabricFile relies on that order: it cuts the text at line
 * breaks, lets Line take the fields from left to right, and hangs each record on the newest
 * parent. The field order is stated once in each direction, and the two must change together.
 * Reading is all or nothing, since a fault in one line discards the whole result.
 */
#include "platform/hbaapi/src/fabric_file.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace hbasim {
namespace {

// Goes out as one Word, but its inner space makes the reader see two fields, the name and the
// version. ParseFabricFile spells both out itself, so a new version has to be changed there too.
constexpr std::string_view kHeader = "qvu-hba-fabric 1";
constexpr char kDigits[] = "0123456789ABCDEF";

// Everything up to the space is covered, line breaks included, so no text can split a field or a
// record. '%' is covered because it starts an escape. Bytes from 0x80 up pass unchanged.
bool Escaped(unsigned char c) { return c <= ' ' || c == '%' || c == 0x7F; }

class Writer {
 public:
  Writer& Word(std::string_view w) {
    Sep();
    out_ += w;
    return *this;
  }
  // The leading '=' keeps an empty text visible as a field of its own, since the reader refuses
  // empty words. The text "a b%" is written as "=a%20b%25".
  Writer& Text(const std::string& text) {
    Sep();
    out_ += '=';
    for (unsigned char c : text) {
      if (Escaped(c)) {
        out_ += '%';
        out_ += kDigits[c >> 4];
        out_ += kDigits[c & 0xF];
      } else {
        out_ += static_cast<char>(c);
      }
    }
    return *this;
  }
  Writer& Num(uint64_t v) { return Word(std::to_string(v)); }
  Writer& Signed(int64_t v) { return Word(std::to_string(v)); }
  // Reads exactly eight bytes and writes two upper-case digits for each, without separators, so
  // the field is 16 characters long.
  Writer& Wwn(const uint8_t* w) {
    char hex[16];
    for (int i = 0; i < 8; ++i) hex[2 * i] = kDigits[w[i] >> 4], hex[2 * i + 1] = kDigits[w[i] & 0xF];
    return Word(std::string_view(hex, 16));
  }
  void End() {
    out_ += '\n';
    first_ = true;
  }
  // Moves the text out, so the writer is finished after this call.
  std::string Take() { return std::move(out_); }

 private:
  // Puts the space before a field rather than after it. No line then ends in a space, which
  // Line::Word would refuse.
  void Sep() {
    if (!first_) out_ += ' ';
    first_ = false;
  }
  std::string out_;
  bool first_ = true;
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The fields of one line, read left to right; any fault leaves ok() false.
class Line {
 public:
  explicit Line(std::string_view line) : rest_(line) {}
  bool ok() const { return ok_; }
  // True only when the line had no fault and nothing is left over, so one check catches both bad
  // and surplus fields.
  bool done() const { return ok_ && rest_.empty(); }

  // Takes the next field and the one space after it. Once a fault has occurred, each later call
  // fails as well, so callers may read a whole record and check only at the end.
  std::string_view Word() {
    if (!ok_ || rest_.empty()) return Fail();
    const size_t end = rest_.find(' ');
    std::string_view w = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    if (w.empty() || (end != std::string_view::npos && rest_.empty())) return Fail();  // "a  b", "a "
    return w;
  }
  std::string Text() {
    const std::string_view w = Word();
    if (w.empty() || w[0] != '=') return Fail(), std::string();
    std::string out;
    out.reserve(w.size() - 1);
    for (size_t i = 1; i < w.size(); ++i) {
      if (w[i] != '%') {
        out += w[i];
        continue;
      }
      // Both digits must lie inside the word: for "%4" at its end, i + 2 reaches the size and the
      // escape is refused. "%41" gives 4 << 4 | 1, the letter A.
      const int hi = i + 2 < w.size() ? HexValue(w[i + 1]) : -1;
      const int lo = hi >= 0 ? HexValue(w[i + 2]) : -1;
      if (lo < 0) return Fail(), std::string();
      out += static_cast<char>(hi << 4 | lo);
      i += 2;
    }
    return out;
  }
  template <typename T>
  T Num() {
    const std::string_view w = Word();
    T v{};
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    // The number must fill the whole field and fit T: "12x" stops early, and 256 is out of range
    // for a uint8_t. An empty word left by an earlier fault fails here too.
    if (ec != std::errc() || end != w.data() + w.size()) Fail();
    return v;
  }
  bool Flag() {
    const uint32_t v = Num<uint32_t>();
    if (v > 1) Fail();
    return v == 1;
  }
  void Wwn(uint8_t out[8]) {
    const std::string_view w = Word();
    if (w.size() != 16) return void(Fail());
    for (int i = 0; i < 8; ++i) {
      const int hi = HexValue(w[2 * i]), lo = HexValue(w[2 * i + 1]);
      if (hi < 0 || lo < 0) return void(Fail());
      out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
  }

 private:
  // Marks the line as bad for good. The empty view it returns lets Word report a fault in one
  // step.
  std::string_view Fail() {
    ok_ = false;
    return {};
  }
  std::string_view rest_;
  bool ok_ = true;
};

}  // namespace

// Flags and 8-bit numbers widen to uint64_t in Num and so come out as decimal digits, not as
// characters.
std::string FabricFileText(const Fabric& fabric) {
  Writer w;
  w.Word(kHeader).End();
  for (const SimHba& h : fabric.hbas) {
    w.Word("hba").Text(h.name).Text(h.manufacturer).Text(h.serial).Text(h.model).Text(h.description)
        .Text(h.hardwareVersion).Text(h.driverName).Text(h.driverVersion).Text(h.firmwareVersion)
        .Text(h.optionRomVersion).End();
    for (const SimPort& p : h.ports) {
      w.Word("port").Wwn(p.portWwn).Wwn(p.nodeWwn).Num(p.fcId).Num(p.online).Num(p.speedMbps)
          .Text(p.scsiHost).Text(p.symbolicName).End();
      for (const SimTarget& t : p.targets) {
        w.Word("target").Wwn(t.portWwn).Wwn(t.nodeWwn).Num(t.fcId).Num(t.scsiTarget).Num(t.scsi).End();
        for (const SimLun& l : t.luns)
          w.Word("lun").Num(l.number).Num(l.blocks).Num(l.blockSize).Num(l.qualifier).Num(l.type)
              .Text(l.vendor).Text(l.product).Text(l.revision).Text(l.osDevice).Text(l.serial).End();
      }
    }
  }
  // Only the LUN goes through Signed, because -1 stands for any LUN there.
  for (const SimFault& f : fabric.faults)
    w.Word("fault").Text(f.call).Num(f.anyTarget).Wwn(f.target).Signed(f.lun).Num(f.times)
        .Num(f.status).Num(f.senseKey).Num(f.ms).Num(f.missing).End();
  w.Word("end").End();
  return w.Take();
}

std::optional<Fabric> ParseFabricFile(std::string_view text) {
  Fabric fabric;
  bool header = false, ended = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    // A last line without its line break counts as cut short, even if it reads "end". A line after
    // the end record, even an empty one, is refused as well.
    if (nl == std::string_view::npos || ended) return std::nullopt;  // cut short, or after the end
    Line line(text.substr(0, nl));
    text.remove_prefix(nl + 1);
    if (!header) {
      if (line.Word() != "qvu-hba-fabric" || line.Word() != "1" || !line.done()) return std::nullopt;
      header = true;
      continue;
    }
    const std::string_view kind = line.Word();
    if (kind == "hba") {
      SimHba& h = fabric.hbas.emplace_back();
      // The comma operator evaluates from left to right, which the reading needs: each call
      // consumes the next field.
      h.name = line.Text(), h.manufacturer = line.Text(), h.serial = line.Text();
      h.model = line.Text(), h.description = line.Text(), h.hardwareVersion = line.Text();
      h.driverName = line.Text(), h.driverVersion = line.Text(), h.firmwareVersion = line.Text();
      h.optionRomVersion = line.Text();
    } else if (kind == "port") {
      // A port needs an earlier hba record. The checks for target and lun go one level deeper
      // each, so back() is never called on an empty vector.
      if (fabric.hbas.empty()) return std::nullopt;
      SimPort& p = fabric.hbas.back().ports.emplace_back();
      line.Wwn(p.portWwn), line.Wwn(p.nodeWwn);
      p.fcId = line.Num<uint32_t>(), p.online = line.Flag(), p.speedMbps = line.Num<uint32_t>();
      p.scsiHost = line.Text(), p.symbolicName = line.Text();
    } else if (kind == "target") {
      if (fabric.hbas.empty() || fabric.hbas.back().ports.empty()) return std::nullopt;
      SimTarget& t = fabric.hbas.back().ports.back().targets.emplace_back();
      line.Wwn(t.portWwn), line.Wwn(t.nodeWwn);
      t.fcId = line.Num<uint32_t>(), t.scsiTarget = line.Num<uint32_t>(), t.scsi = line.Flag();
    } else if (kind == "lun") {
      if (fabric.hbas.empty() || fabric.hbas.back().ports.empty() ||
          fabric.hbas.back().ports.back().targets.empty())
        return std::nullopt;
      SimLun& l = fabric.hbas.back().ports.back().targets.back().luns.emplace_back();
      l.number = line.Num<uint32_t>(), l.blocks = line.Num<uint64_t>(), l.blockSize = line.Num<uint32_t>();
      l.qualifier = line.Num<uint8_t>(), l.type = line.Num<uint8_t>();
      l.vendor = line.Text(), l.product = line.Text(), l.revision = line.Text();
      l.osDevice = line.Text(), l.serial = line.Text();
    } else if (kind == "fault") {
      SimFault& f = fabric.faults.emplace_back();
      f.call = line.Text(), f.anyTarget = line.Flag();
      line.Wwn(f.target);
      f.lun = line.Num<int64_t>(), f.times = line.Num<uint32_t>(), f.status = line.Num<uint32_t>();
      f.senseKey = line.Num<uint32_t>(), f.ms = line.Num<uint32_t>(), f.missing = line.Flag();
    } else if (kind == "end") {
      ended = true;
    } else {
      return std::nullopt;
    }
    // The one place where the faults of a record are noticed. The entry may be half filled by
    // then, but it is dropped with the whole fabric.
    if (!line.done()) return std::nullopt;
  }
  if (!ended) return std::nullopt;
  return fabric;
}

}  // namespace hbasim
