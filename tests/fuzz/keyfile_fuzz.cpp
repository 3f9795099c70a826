// Any vexil.key must load without a fault, giving the caller's first record or the defaults;
// saving the caller's set must then touch nothing but that record (or the end of the file, over a
// torn tail), and load back as saved. The first input byte picks the caller's name from the
// bytes after it; the rest is the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_dir.h"
#include "engine/config.h"
#include "engine/scores.h"
#include "engine/start.h"
#include "platform/files.h"
#include "platform/process.h"
#include "play/keys.h"

namespace {

// What the reader must find: the keys of the first whole record in use under the caller's name.
bool ExpectedKeys(const std::string& file, const std::string& name, vexil::TKeyMap& map,
                  int64_t& index) {
  using namespace vexil;
  for (size_t at = 0; at + KeyRecSize <= file.size(); at += KeyRecSize) {
    const auto* rec = reinterpret_cast<const uint8_t*>(file.data() + at);
    if (rec[0] != KeyRecMark || rec[1] > 30 || !SameName(std::string_view(
                                                     reinterpret_cast<const char*>(rec + 2), rec[1]),
                                                 name))
      continue;
    for (size_t i = 0; i < map.size(); ++i) map[i] = uint16_t(rec[32 + 2 * i] | rec[33 + 2 * i] << 8);
    index = int64_t(at / KeyRecSize);
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexil;
  if (size == 0) return 0;
  StartEngine();
  HomeDir = vexil::FuzzDir("key");
  const size_t nameLength = std::min<size_t>(data[0] % 31, size - 1);
  CurrentUser.assign(reinterpret_cast<const char*>(data + 1), nameLength);
  const std::string file(reinterpret_cast<const char*>(data + 1 + nameLength),
                         size - 1 - nameLength);
  if (!ReplaceFile(HomeDir + "vexil.key", file)) return 0;

  TKeyMap expected{};
  int64_t index = -1;
  const bool found = ExpectedKeys(file, CurrentUser, expected, index);
  if (!found) SetDefaultKeys(expected);
  InitKeys();
  LoadKeys();
  if (KeyMap != expected || KeysCustom != found) std::abort();
  for (int32_t action = 0; action < ActionCount; ++action) {
    if (KeysText(action).empty() || FirstKeyName(action).empty()) std::abort();
  }

  TKeyMap saved{};
  for (size_t i = 0; i < saved.size(); ++i) saved[i] = uint16_t(data[i % size] * 257 + i);
  KeyMap = saved;
  if (!SaveKeys()) std::abort();
  std::string after;
  if (!ReadWholeFile(HomeDir + "vexil.key", after)) std::abort();
  const size_t at = found ? size_t(index) * KeyRecSize : file.size() / KeyRecSize * KeyRecSize;
  const size_t expectedSize = std::max(file.size(), at + KeyRecSize);
  if (after.size() != expectedSize || after.compare(0, at, file, 0, at) != 0) std::abort();
  if (at + KeyRecSize < file.size() &&
      after.compare(at + KeyRecSize, std::string::npos, file, at + KeyRecSize) != 0)
    std::abort();
  KeyMap.fill(0);
  LoadKeys();
  if (KeyMap != saved || !KeysCustom) std::abort();
  return 0;
}
