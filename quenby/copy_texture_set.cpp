// CopyTextureSet(path, code, highIds): copies every texture set
// that carries code under the next free texture id and rewrites the file
// with the WLD rewrite, holding the file locked from the read to the end
// of the write, so that no other writer's change falls in between. The
// file is read in one walk; what is copied is kept from it in memory, the
// rest goes from file to file when the file is written.
//
// A Lua error unwinds with longjmp and skips every C++ destructor, so the
// work is done by CopySets, which holds the file, the image and the rewrite
// and has released them all when it returns what went wrong; CopyTextureSet
// raises only then. The one Lua call made while they are held (the high id
// lookup, which may run a metamethod or run out of memory) runs under
// lua_pcall.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "quenby/texture_sets.h"
#include "wld/image.h"
#include "wld/lua_error.h"
#include "wld/rewrite.h"

namespace {

constexpr char kTooHighText[] = "this model can't have any more textures (id is 2 digits)";
constexpr char kTooLowText[] = "invalid high id entry (must be -1 or more)";
constexpr char kShortCodeText[] = "texture-set code must have 5 characters";
constexpr char kNoSetText[] = "no texture set carries this code";

// A copy forms at most the first 36 bytes of its body itself (the largest
// body of a copied type); every field it replaces lies within them, the
// bitmap name's file_name furthest out. The rest of a longer body is the
// source's.
constexpr size_t kFileNameEnd = wld::bitmap_name_at::file_name + wld::bitmap_name_at::kFileNameSize;
constexpr uint32_t kFormedBody = 36;

// The high id lookup, run under lua_pcall with this record and highIds.
struct HighIdLookup {
  const char* code;
  bool numeric = false;
  double entry = 0;
};

int LookUpHighId(lua_State* L) {
  HighIdLookup& lookup = *static_cast<HighIdLookup*>(lua_touserdata(L, 1));
  lua_pushlstring(L, lookup.code, 3);  // the model prefix: code's characters 0 to 2
  lua_gettable(L, 2);
  lookup.numeric = lua_isnumber(L, -1) != 0;
  lookup.entry = lookup.numeric ? lua_tonumber(L, -1) : 0;
  return 0;
}

// What CopySets ran into; everything is released by then.
struct CopyOutcome {
  enum Kind { kCopied, kLoadFailed, kNotWld, kNoSet, kLookupFailed, kIdTooHigh, kIdTooLow, kRewriteFailed } kind;
  wld::WldError load = wld::WldError::kNone;
  wld::RewriteError rewrite = wld::RewriteError::kNone;
};

// The walk's state and the copies it makes. The file is walked once: the
// walk surveys it (whether a set carries the code, the highest texture id
// of the code's model) and keeps, byte for byte, every fragment that is to
// be copied; once the new id is known, the copies are made from those.
class SetCopier {
 public:
  SetCopier(wld::WldRewrite& rewrite, const char* code) : rewrite_(&rewrite) { std::memcpy(code_, code, 5); }

  // What the survey found: whether any set carries the code, and the
  // highest texture id among the file's codes of its model, read as the
  // listing reads them.
  bool matched() const { return matched_; }
  std::optional<int32_t> highest_id() const { return highest_id_; }
  // kNone, or why a fragment to be copied could not be kept.
  wld::RewriteError failure() const { return failure_; }

  // How many of the fragment's bytes Visit reads: all of those it may copy
  // (a bitmap name while no set is open, the fragments of an open set), the
  // name_ref of another bitmap name, the head of everything else.
  size_t Wanted(const wld::WldFragment& fragment) const {
    const uint32_t type = fragment.fragment_type;
    const size_t whole = wld::kFragmentHeadSize + size_t{fragment.fragment_size};
    if (type == wld::kBitmapNameFragment) return in_set_ ? wld::fragment_at::name_ref + 4 : whole;
    const bool copied =
        type == wld::kTextureFragment || type == wld::kTextureReferenceFragment || type == wld::kMaterialFragment;
    return in_set_ && copied ? whole : 0;
  }

  // One fragment of the walk: its state's handling, then kept. False when
  // a name that must be read does not lie within the string table.
  bool Visit(const wld::WldFragment& fragment) {
    const uint32_t type = fragment.fragment_type;
    if (type == wld::kBitmapNameFragment) {
      if (!NoteBitmapName(fragment)) return false;
    } else if (in_set_ && (type == wld::kTextureFragment || type == wld::kMaterialFragment)) {
      const uint8_t* name = nullptr;  // none when the body holds no name_ref
      if (Holds(fragment, wld::fragment_at::name_ref, 4) && !NameOf(fragment, name)) return false;
      Note(fragment);
      if (type == wld::kMaterialFragment) in_set_ = false;
    } else if (in_set_ && type == wld::kTextureReferenceFragment) {
      Note(fragment);
    }
    wld::KeepWldFragment(*rewrite_, fragment);
    return true;
  }

  // Adds the copies of the fragments noted, in file order, under the new
  // texture id.
  void MakeCopies(const char digits[2]) {
    std::memcpy(digits_, digits, 2);
    for (uint32_t at = 0; at < sources_.length;) {
      const uint8_t* head = sources_.block + at;
      const wld::WldFragment fragment{head, 0, wld::ReadU32Le(head + wld::fragment_at::fragment_size),
                                      wld::ReadU32Le(head + wld::fragment_at::fragment_type)};
      // The walk has checked every name that is read here; a texture or
      // material whose body holds no name_ref has none.
      const uint8_t* name = nullptr;
      switch (fragment.fragment_type) {
        case wld::kTextureReferenceFragment:
          CopyTextureReference(fragment);
          break;
        case wld::kBitmapNameFragment:
          NameOf(fragment, name);
          CopyBitmapName(fragment, name);
          break;
        default:
          if (Holds(fragment, wld::fragment_at::name_ref, 4)) NameOf(fragment, name);
          CopyNamed(fragment, name,
                    fragment.fragment_type == wld::kTextureFragment ? wld::texture_at::bitmap_ref
                                                                    : wld::material_at::material_ref);
          break;
      }
      at += wld::kFragmentHeadSize + fragment.fragment_size;
    }
  }

 private:
  // Whether the field of width bytes at fragment offset at lies wholly
  // within the fragment's body: a copy replaces only such fields.
  static bool Holds(const wld::WldFragment& fragment, size_t at, size_t width) {
    return at + width <= wld::kFragmentHeadSize + size_t{fragment.fragment_size};
  }

  // The name that the fragment's name_ref selects; false when the body
  // holds no name_ref or the name does not end within the table.
  bool NameOf(const wld::WldFragment& fragment, const uint8_t*& name) const {
    if (!Holds(fragment, wld::fragment_at::name_ref, 4)) return false;
    const char* text =
        wld::FragmentName(rewrite_->image, wld::ReadI32Le(fragment.head + wld::fragment_at::name_ref));
    name = reinterpret_cast<const uint8_t*>(text);
    return text != nullptr;
  }

  // A bitmap name, its name read once: its code is taken into the highest
  // id when it is of code's model, and outside a set one that carries code
  // opens a set. A name that does not resolve gives no code; outside a set
  // it refuses the file (false), since it might have opened one.
  bool NoteBitmapName(const wld::WldFragment& fragment) {
    const uint8_t* name = nullptr;
    if (!NameOf(fragment, name)) return in_set_;
    const TextureSetCode found = MakeTextureSetCode(reinterpret_cast<const char*>(name));
    if (found.prefix_length == 3 && std::memcmp(found.text, code_, 3) == 0 &&
        (!highest_id_ || *highest_id_ < found.texture_id)) {
      highest_id_ = found.texture_id;
    }
    // The code holds no NUL, so a code of 5 characters equal to it is the
    // name's characters 0, 1, 2, 5 and 6, none of them past its end.
    if (!in_set_ && found.length == 5 && std::memcmp(found.text, code_, 5) == 0) {
      matched_ = true;
      Note(fragment);
      in_set_ = true;
    }
    return true;
  }

  // Keeps a fragment to be copied, whole (the walk has read all of it).
  void Note(const wld::WldFragment& fragment) {
    if (failure_ != wld::RewriteError::kNone) return;
    const uint64_t whole = uint64_t{wld::kFragmentHeadSize} + fragment.fragment_size;
    if ((sources_.block == nullptr && !wld::MakeByteBuffer(sources_, kSourcesStartCapacity)) ||
        !wld::AppendBytes(sources_, fragment.head, whole)) {
      failure_ = sources_.length + whole >= wld::kByteBufferCapacityLimit ? wld::RewriteError::kTooLarge
                                                                         : wld::RewriteError::kOutOfMemory;
    }
  }

  // The source's name with the new texture id at positions 5 and 6, as far
  // as the name reaches there, and its NUL: for a name of the usual lengths
  // (9, 16, 13) exactly its first 10, 17 or 14 bytes with bytes 5 and 6
  // replaced; any other name keeps its length.
  int32_t AddNewName(const uint8_t* name, uint32_t length) {
    static constexpr uint8_t kNul = 0;
    const wld::ByteRun pieces[] = {
        {name, std::min<uint32_t>(length, 5)},
        {reinterpret_cast<const uint8_t*>(digits_), length > 5 ? std::min<uint32_t>(length - 5, 2) : 0},
        {length > 7 ? name + 7 : name, length > 7 ? length - 7 : 0},
        {&kNul, 1},
    };
    return wld::AddWldName(*rewrite_, pieces);
  }

  // Adds the copy: the source's head, the first bytes of body (formed by
  // the caller from the source's), then the rest of the source's body.
  void AddCopy(const wld::WldFragment& fragment, const uint8_t* body) {
    const uint32_t formed = std::min(fragment.fragment_size, kFormedBody);
    wld::AddWldFragment(*rewrite_, fragment.head, body, formed, fragment.head + wld::kFragmentHeadSize + formed,
                        fragment.fragment_size - formed);
  }

  // Starts a copy's body as the source's first bytes.
  static void FormBody(const wld::WldFragment& fragment, uint8_t (&body)[kFormedBody]) {
    std::memcpy(body, fragment.head + wld::kFragmentHeadSize, std::min(fragment.fragment_size, kFormedBody));
  }

  // The field at fragment offset at (counted from the head, as in
  // wld/format.h) within a body formed by FormBody.
  static uint8_t* Field(uint8_t (&body)[kFormedBody], size_t at) { return body + (at - wld::kFragmentHeadSize); }

  void CopyBitmapName(const wld::WldFragment& fragment, const uint8_t* name) {
    const uint32_t length = static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(name)));
    uint8_t body[kFormedBody];
    FormBody(fragment, body);
    const int32_t name_ref = AddNewName(name, length);
    wld::WriteI32Le(Field(body, wld::fragment_at::name_ref), name_ref);
    if (Holds(fragment, wld::bitmap_name_at::file_name, wld::bitmap_name_at::kFileNameSize)) {
      // The new name's first 9 characters (fewer when it is shorter), then
      // ".BMP" and NULs to the field's 14 bytes, scrambled on their own.
      uint8_t* field = Field(body, wld::bitmap_name_at::file_name);
      std::memset(field, 0, wld::bitmap_name_at::kFileNameSize);
      const uint32_t characters = std::min<uint32_t>(length, 9);
      for (uint32_t i = 0; i < characters; ++i) field[i] = i == 5 || i == 6 ? digits_[i - 5] : name[i];
      std::memcpy(field + characters, ".BMP", 4);
      wld::ScrambleBytes(field, wld::bitmap_name_at::kFileNameSize);
    }
    static_assert(kFileNameEnd <= wld::kFragmentHeadSize + kFormedBody);
    AddCopy(fragment, body);
  }

  // A texture or material copy: a new name (from name, the source's, when
  // its body holds one), and ref_at pointing at the fragment added just
  // before it.
  void CopyNamed(const wld::WldFragment& fragment, const uint8_t* name, size_t ref_at) {
    uint8_t body[kFormedBody];
    FormBody(fragment, body);
    if (name != nullptr) {
      const uint32_t length = static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(name)));
      wld::WriteI32Le(Field(body, wld::fragment_at::name_ref), AddNewName(name, length));
    }
    if (Holds(fragment, ref_at, 4)) wld::WriteU32Le(Field(body, ref_at), rewrite_->output_count);
    AddCopy(fragment, body);
  }

  // A texture-reference copy keeps its source's name_ref, whatever it holds.
  void CopyTextureReference(const wld::WldFragment& fragment) {
    uint8_t body[kFormedBody];
    FormBody(fragment, body);
    if (Holds(fragment, wld::texture_reference_at::texture_ref, 4)) {
      wld::WriteU32Le(Field(body, wld::texture_reference_at::texture_ref), rewrite_->output_count);
    }
    AddCopy(fragment, body);
  }

  static constexpr uint32_t kSourcesStartCapacity = 4096;

  wld::WldRewrite* rewrite_;
  uint8_t code_[5];
  char digits_[2] = {};
  bool in_set_ = false;
  bool matched_ = false;
  std::optional<int32_t> highest_id_;
  wld::ByteBuffer sources_;  // the fragments to be copied, back to back
  wld::RewriteError failure_ = wld::RewriteError::kNone;
};

// Opens the file for the copy, locked: for writing, alone; or, when it may
// not be written, for reading, so that it is still checked and refused
// only after that (as the rewrite finds it cannot write).
wld::WldError OpenForCopy(const char* path, wld::LockedFile& file) {
  const wld::WldError error = wld::OpenWldFile(path, wld::LockKind::kExclusive, file);
  if (error != wld::WldError::kCannotOpen) return error;
  return wld::OpenWldFile(path, wld::LockKind::kShared, file);
}

// Loads the file, walks it (surveying it and keeping what is to be copied),
// looks up the entry (LookUpHighId is on the stack, above highIds' own
// slot 3), makes the copies and writes the file. Holds the locked file, the
// image and the rewrite; all are released when it returns (the file last,
// once the new bytes are in place). On kLookupFailed the lookup's error is
// on top of the stack.
CopyOutcome CopySets(lua_State* L, const char* path, const char* code) {
  wld::LockedFile file;
  wld::WldError load = OpenForCopy(path, file);
  if (load != wld::WldError::kNone) return {CopyOutcome::kLoadFailed, load};
  wld::WldImage image;
  load = wld::ReadWldImage(file, image);
  if (load != wld::WldError::kNone) return {CopyOutcome::kLoadFailed, load};
  // The rewrite keeps the table's last 2 bytes behind the new names.
  if (wld::StringTableSize(image) < 2) return {CopyOutcome::kNotWld};

  wld::WldRewrite rewrite;
  wld::RewriteError error = wld::BeginWldRewrite(std::move(image), rewrite);
  if (error != wld::RewriteError::kNone) return {CopyOutcome::kRewriteFailed, wld::WldError::kNone, error};
  SetCopier copier(rewrite, code);
  // A file outside the limits is refused here, before anything is written.
  load = wld::WalkFragments(
      rewrite.image, [&copier](const wld::WldFragment& fragment) { return copier.Wanted(fragment); },
      [&copier](const wld::WldFragment& fragment) { return copier.Visit(fragment); });
  if (load == wld::WldError::kNotWld) return {CopyOutcome::kNotWld};
  if (load != wld::WldError::kNone) return {CopyOutcome::kLoadFailed, load};
  if (copier.failure() != wld::RewriteError::kNone) {
    return {CopyOutcome::kRewriteFailed, wld::WldError::kNone, copier.failure()};
  }
  if (!copier.matched()) return {CopyOutcome::kNoSet};

  HighIdLookup lookup{code};
  lua_pushlightuserdata(L, &lookup);
  lua_pushvalue(L, 3);
  if (lua_pcall(L, 2, 0, 0) != 0) return {CopyOutcome::kLookupFailed};
  const NewTextureId id = NewTextureIdFor(lookup.numeric, lookup.entry, copier.highest_id());
  if (id.kind == NewTextureId::kTooHigh) return {CopyOutcome::kIdTooHigh};
  if (id.kind == NewTextureId::kTooLow) return {CopyOutcome::kIdTooLow};

  copier.MakeCopies(id.digits);
  error = wld::FinishWldRewrite(rewrite, path, file);
  if (error != wld::RewriteError::kNone) return {CopyOutcome::kRewriteFailed, wld::WldError::kNone, error};
  return {CopyOutcome::kCopied};
}

int RaiseRewriteError(lua_State* L, wld::RewriteError error) {
  switch (error) {
    case wld::RewriteError::kCannotOpenForWriting:
      return luaL_argerror(L, 1, "could not open WLD file for writing");
    case wld::RewriteError::kWriteFailed:
      return luaL_argerror(L, 1, "could not write WLD file (the file was left unchanged)");
    case wld::RewriteError::kWriteFailedInPlace:
      return luaL_argerror(L, 1, "could not write WLD file in place (the file may be damaged)");
    case wld::RewriteError::kTooLarge:
      return luaL_argerror(L, 1, "File is too large to rewrite");
    case wld::RewriteError::kOutOfMemory:
    case wld::RewriteError::kNone:
      break;
  }
  lua_pushliteral(L, "not enough memory");
  return lua_error(L);
}

}  // namespace

NewTextureId NewTextureIdFor(bool numeric, double entry, std::optional<int32_t> file_highest) {
  NewTextureId id = {NewTextureId::kId, {'0', '1'}};
  int highest = 0;
  if (numeric) {
    if (std::isnan(entry) || entry <= -2) {
      id.kind = NewTextureId::kTooLow;
      return id;
    }
    if (entry >= 99) {
      id.kind = NewTextureId::kTooHigh;
      return id;
    }
    highest = static_cast<int>(std::trunc(entry));  // -1 to 98
  }
  if (file_highest) highest = std::max(highest, *file_highest);  // two characters: at most 99
  const int next = highest + 1;
  if (next > 99) {
    id.kind = NewTextureId::kTooHigh;
    return id;
  }
  id.digits[0] = static_cast<char>('0' + next / 10);
  id.digits[1] = static_cast<char>('0' + next % 10);
  return id;
}

int CopyTextureSet(lua_State* L) {
  size_t path_length = 0;
  const char* path = luaL_checklstring(L, 1, &path_length);
  const char* code = luaL_checklstring(L, 2, nullptr);
  if (lua_type(L, 3) != LUA_TTABLE) return luaL_argerror(L, 3, "expected high id table");
  if (strnlen(code, 5) < 5) return luaL_argerror(L, 2, kShortCodeText);
  wld::CheckPathHasNoNul(L, 1, path, path_length);
  // Pushed before anything is held: pushing a function can raise.
  lua_pushcfunction(L, LookUpHighId);
  const CopyOutcome outcome = CopySets(L, path, code);
  switch (outcome.kind) {
    case CopyOutcome::kCopied:
      return 0;
    case CopyOutcome::kLoadFailed:
      return wld::RaiseWldError(L, 1, outcome.load, kQuenbyTexts);
    case CopyOutcome::kNotWld:
      return luaL_argerror(L, 1, kQuenbyTexts.not_wld);
    case CopyOutcome::kNoSet:
      return luaL_argerror(L, 2, kNoSetText);
    case CopyOutcome::kLookupFailed:
      return lua_error(L);
    case CopyOutcome::kIdTooHigh:
      return luaL_argerror(L, 2, kTooHighText);
    case CopyOutcome::kIdTooLow:
      return luaL_argerror(L, 3, kTooLowText);
    case CopyOutcome::kRewriteFailed:
      return RaiseRewriteError(L, outcome.rewrite);
  }
  return 0;
}
