/*
 * Turns a PCI subsystem key into an adapter caption by a linear search of a fixed table, and puts
 * the slot number before a caption to form the adapter name.
 */
#include "core/identity/oem_caption_table.h"

namespace {

struct CaptionRow {
  uint16_t subsystemDeviceId;
  const char* caption;
};

constexpr CaptionRow kCaptions[] = {
    {0x5A16, "Kestrun Brisdane 20Gb 2-port 847TK Adapter"},
    {0x5A17, "Kestrun Brisdane 20Gb 2-port 847V Adapter"},
    {0x5A30, "Kestrun Brisdane 10Gb 2-port 219TW-SFP+ Adapter"},
    {0x5A31, "Kestrun Holdix HJ7420 Dual Port Converged Network Adapter"},
    {0x5A32, "Kestrun Brisdane 10Gb 2-port 219TK Adapter"},
    {0x5A33, "Kestrun Brisdane 10Gb 2-port 219V Adapter"},
    {0x5AFA, "Kestrun Brisdane 10Gb 2-port 286TK  Adapter"},
};

}  // namespace

bool LookupOemCaption(uint32_t subsystemKey, std::string& caption) {
  if ((subsystemKey >> 16) != kOemSubsystemVendorId) return false;
  for (const CaptionRow& row : kCaptions) {
    // The vendor half has already matched, so only the low 16 bits are compared: key 0xF1A65A17
    // leaves 0x5A17 and finds the 847V caption.
    if (row.subsystemDeviceId == (subsystemKey & 0xFFFF)) {
      caption = row.caption;
      return true;
    }
  }
  return false;
}

std::string SlotAdapterName(uint32_t slot, const std::string& caption) {
  return "Slot " + std::to_string(slot) + " : " + caption;
}
