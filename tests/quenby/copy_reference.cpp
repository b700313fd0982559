#include "tests/quenby/copy_reference.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wld_test {

ReferenceResult ReferenceCopyResult(const Bytes& input, const std::string& code, std::optional<int> entry) {
  // The image: version bit 0 cleared, table unscrambled.
  Bytes image = input;
  SetU32(image, 4, GetU32(image, 4) & ~1u);
  const uint32_t fragment_count = GetU32(image, 8);
  const uint32_t table_size = GetU32(image, 20);
  uint8_t* table = image.data() + 28;
  Scramble(table, table_size);

  // The file's own highest id of the model, as the listing reads it (the
  // code's characters 0, 1, 2, 5, 6, those past the name's NUL being NUL;
  // atoi from character 3), and whether any bitmap name carries the code.
  int highest = entry.value_or(0);
  bool carried = false;
  for (size_t p = 28 + size_t{table_size}, i = 0; i < fragment_count; ++i) {
    if (GetU32(image, p + 4) == 0x03) {
      const char* name = reinterpret_cast<const char*>(table - static_cast<int32_t>(GetU32(image, p + 8)));
      const std::string whole(name);
      char listed[6] = {};
      const size_t at[5] = {0, 1, 2, 5, 6};
      for (size_t k = 0; k < 5 && (k == 0 || listed[k - 1] != 0); ++k) listed[k] = at[k] < whole.size() ? whole[at[k]] : 0;
      if (std::strlen(listed) >= 3 && code.compare(0, 3, listed, 3) == 0) highest = std::max(highest, std::atoi(listed + 3));
      carried = carried || (whole.size() >= 7 && whole.compare(0, 3, code, 0, 3) == 0 && whole.compare(5, 2, code, 3, 2) == 0);
    }
    p += 8 + size_t{GetU32(image, p)};
  }
  if (!carried) return {ReferenceResult::kNoSet, input};
  if (highest >= 99) return {ReferenceResult::kIdTooHigh, input};

  // The new texture id.
  const int new_id = highest + 1;
  char id[8];
  std::snprintf(id, sizeof id, new_id < 10 ? "0%i" : "%i", new_id);

  // BeginWldRewrite.
  Bytes strings(table, table + table_size - 2);
  Bytes kept;
  Bytes added;
  uint32_t output_count = fragment_count;
  auto add_name = [&](const uint8_t* name, size_t n) {
    const int32_t name_ref = -static_cast<int32_t>(strings.size());
    Bytes bytes(name, name + n);
    bytes[5] = static_cast<uint8_t>(id[0]);
    bytes[6] = static_cast<uint8_t>(id[1]);
    strings.insert(strings.end(), bytes.begin(), bytes.end());
    return std::make_pair(name_ref, bytes);
  };
  auto add_fragment = [&](const uint8_t* head, const Bytes& body) {
    added.insert(added.end(), head, head + 8);
    added.insert(added.end(), body.begin(), body.end());
    ++output_count;
  };

  // The scan.
  bool in_set = false;
  size_t p = 28 + size_t{table_size};
  for (uint32_t i = 0; i < fragment_count; ++i) {
    const uint8_t* f = image.data() + p;
    const uint32_t size = GetU32(image, p);
    const uint32_t type = GetU32(image, p + 4);
    // Read only where the copy reads it.
    auto name_ref = [&] { return static_cast<int32_t>(GetU32(image, p + 8)); };
    auto name_of = [&] { return table - name_ref(); };
    if (!in_set) {
      const uint8_t* name = type == 0x03 ? name_of() : nullptr;
      if (type == 0x03 && name[0] == uint8_t(code[0]) && name[1] == uint8_t(code[1]) &&
          name[2] == uint8_t(code[2]) && name[5] == uint8_t(code[3]) && name[6] == uint8_t(code[4])) {
        const auto [new_ref, new_name] = add_name(name, 10);
        Bytes body;
        PutI32(body, new_ref);
        body.insert(body.end(), f + 12, f + 18);
        uint8_t file_name[14];
        std::memcpy(file_name, new_name.data(), 9);
        std::memcpy(file_name + 9, ".BMP", 4);
        file_name[13] = 0;
        Scramble(file_name, 14);
        body.insert(body.end(), file_name, file_name + 14);
        add_fragment(f, body);
        in_set = true;
      }
    } else if (type == 0x04) {
      const int32_t new_ref = add_name(name_of(), 17).first;
      Bytes body;
      PutI32(body, new_ref);
      body.insert(body.end(), f + 12, f + 20);
      PutU32(body, output_count);
      add_fragment(f, body);
    } else if (type == 0x05) {
      Bytes body;
      PutI32(body, name_ref());
      PutU32(body, output_count);
      body.insert(body.end(), f + 16, f + 20);
      add_fragment(f, body);
    } else if (type == 0x30) {
      const int32_t new_ref = add_name(name_of(), 14).first;
      Bytes body(f + 8, f + 44);
      SetU32(body, 0, static_cast<uint32_t>(new_ref));
      SetU32(body, 24, output_count);
      add_fragment(f, body);
      in_set = false;
    }
    kept.insert(kept.end(), f, f + 8 + size);
    p += 8 + size_t{size};
  }

  // FinishWldRewrite.
  strings.insert(strings.end(), table + table_size - 2, table + table_size);
  PutU32(added, 0xFFFFFFFF);
  SetU32(image, 8, output_count);
  SetU32(image, 20, static_cast<uint32_t>(strings.size()));
  Scramble(strings.data(), strings.size());
  Bytes out(image.begin(), image.begin() + 28);
  out.insert(out.end(), strings.begin(), strings.end());
  out.insert(out.end(), kept.begin(), kept.end());
  out.insert(out.end(), added.begin(), added.end());
  return {ReferenceResult::kCopied, out};
}

}  // namespace wld_test
