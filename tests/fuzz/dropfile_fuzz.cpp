// Any file handed over as a drop file is read by each of the five readers without a crash or a
// hang; a BBSDEV.DRP stamp is also read as the file's whole text.
#include <cstdint>
#include <string>

#include "door/door.h"
#include "door/dropfile.h"
#include "fuzz_dir.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "support/fakeclock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vexil::TFakeClock clock(int64_t(46000) * vexil::MsPerDay, 3600);
  static vexil::TScopedClock scoped(clock);
  static const std::string path = vexil::FuzzDir("dropfile") + "input.drp";
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!vexil::ReplaceFile(path, text)) return 0;
  for (const auto reader : {vexil::ReadDoor32Sys, vexil::ReadDoorSys, vexil::ReadDorinfoDef,
                            vexil::ReadInfoFile, vexil::ReadBbsdevDrp}) {
    vexil::InitDoor();
    reader(path);
  }
  double at = 0;
  vexil::ParseIsoUtc(text, at);
  return 0;
}
