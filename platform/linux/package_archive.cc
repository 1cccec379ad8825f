// Debian package structure (ar, tar, control file) and version ordering.
// Every length read from the package is checked against the bytes there
// before it is used; the package may have been made by anyone.
#include "platform/linux/package_archive.h"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/package_signature.h"

namespace platform {

// Reads the control data of a Debian package held in memory, and checks and orders Debian version
// strings. ReadMembers cuts the outer ar archive into spans of the caller's bytes. ReadControl
// then takes the control member through Decompress, FindTarFile and ParseControl, while the data
// member is only noted and not unpacked. The functions in deb that can fail return false with a
// reason in *error, and their outputs count only after true. A separate function names the
// architecture this program was built for, as dpkg spells it.
const char* DebianArchitecture() {
#if defined(__x86_64__) && defined(__ILP32__)
  return "x32";
#elif defined(__x86_64__)
  return "amd64";
#elif defined(__i386__)
  return "i386";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
  return "armhf";
#elif defined(__arm__)
  return "armel";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#elif defined(__powerpc64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return "ppc64el";
#elif defined(__s390x__)
  return "s390x";
#elif defined(__mips__) && defined(__LP64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return "mips64el";
#elif defined(__loongarch64)
  return "loong64";
#else
#error "name this architecture as dpkg does"
#endif
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The views point into the text given to SplitVersion, which must outlive them. A missing epoch
// stays 0 and a missing revision stays empty, so "1.0" and "0:1.0" compare as equal.
struct Version {
  long epoch = 0;
  std::string_view upstream;
  std::string_view revision;
};

// dpkg's parseversion, with its warnings (a non-digit start, characters
// outside its sets) taken as errors: nothing a build of ours would make.
bool SplitVersion(std::string_view text, Version* v) {
  if (text.empty()) return false;
  // The first colon ends the epoch and the last hyphen starts the revision: "1:2.0-rc-3" splits
  // into 1, "2.0-rc" and "3". Further colons stay in the upstream part.
  const size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view epoch = text.substr(0, colon);
    // Nine digits at most, so the value fits even a 32-bit long.
    if (epoch.empty() || epoch.size() > 9 || !std::all_of(epoch.begin(), epoch.end(), IsDigit)) return false;
    v->epoch = 0;
    for (char c : epoch) v->epoch = v->epoch * 10 + (c - '0');
    text.remove_prefix(colon + 1);
    if (text.empty()) return false;
  }
  const size_t hyphen = text.rfind('-');
  if (hyphen != std::string_view::npos) {
    v->revision = text.substr(hyphen + 1);
    if (v->revision.empty()) return false;
    text = text.substr(0, hyphen);
  }
  v->upstream = text;
  if (text.empty() || !IsDigit(text.front())) return false;
  for (char c : v->upstream)
    if (!IsDigit(c) && !IsAlpha(c) && !std::strchr(".-+~:", c)) return false;
  for (char c : v->revision)
    if (!IsDigit(c) && !IsAlpha(c) && !std::strchr(".+~", c)) return false;
  return true;
}

// dpkg's order of a non-digit character: "~" first, then the end of the
// part, then letters, then everything else.
int Order(char c) {
  // A digit ranks like the end of the part, so a non-digit run ends the same way whether a number
  // or nothing follows.
  if (IsDigit(c)) return 0;
  if (IsAlpha(c)) return static_cast<unsigned char>(c);
  if (c == '~') return -1;
  // Adding 256 moves these characters behind the letters: '+' is 43 and becomes 299, while 'z' is
  // 122.
  if (c) return static_cast<unsigned char>(c) + 256;
  return 0;
}

// dpkg's verrevcmp: alternating non-digit and digit runs.
int CompareParts(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  // An index at the end reads as '\0', which ranks 0 and is no digit, so the loops below stop
  // there without bounds checks of their own.
  auto at = [](std::string_view s, size_t k) { return k < s.size() ? s[k] : '\0'; };
  while (i < a.size() || j < b.size()) {
    int first_diff = 0;
    // For "1.0~rc1" against "1.0", '~' gives -1 and the ended part 0, so the pre-release sorts
    // first.
    while ((i < a.size() && !IsDigit(a[i])) || (j < b.size() && !IsDigit(b[j]))) {
      const int ac = Order(at(a, i));
      const int bc = Order(at(b, j));
      if (ac != bc) return ac - bc;
      ++i;
      ++j;
    }
    while (at(a, i) == '0') ++i;
    while (at(b, j) == '0') ++j;
    // With leading zeros gone, the longer digit run is the larger number, and the first differing
    // digit decides only between runs of equal length. For 10 against 9, first_diff is '1' - '9' =
    // -8, but a has a digit left and the result is 1. No number is ever built, so long runs cannot
    // overflow.
    while (IsDigit(at(a, i)) && IsDigit(at(b, j))) {
      if (!first_diff) first_diff = at(a, i) - at(b, j);
      ++i;
      ++j;
    }
    if (IsDigit(at(a, i))) return 1;
    if (IsDigit(at(b, j))) return -1;
    if (first_diff) return first_diff;
  }
  return 0;
}

}  // namespace

bool IsValidDebianVersion(std::string_view version) {
  Version v;
  return SplitVersion(version, &v);
}

// Only the sign of the result has a meaning. Both strings should have passed IsValidDebianVersion,
// because the results of splitting are not looked at here.
int CompareDebianVersions(std::string_view a, std::string_view b) {
  Version va, vb;
  SplitVersion(a, &va);
  SplitVersion(b, &vb);
  // The epoch outranks all else: "1:1.0" is newer than "2.0".
  if (va.epoch != vb.epoch) return va.epoch < vb.epoch ? -1 : 1;
  if (int c = CompareParts(va.upstream, vb.upstream)) return c;
  return CompareParts(va.revision, vb.revision);
}

namespace deb {
namespace {

constexpr std::string_view kArMagic = "!<arch>\n";
// In these 60 bytes ReadMembers uses the name at 0 (16 bytes), the size at 48 (10 bytes) and the
// end mark at 58 (2 bytes).
constexpr size_t kArHeader = 60;
constexpr size_t kTarBlock = 512;

// Returns false so that callers can set the reason and leave in one statement.
bool Fail(std::string* error, std::string reason) {
  *error = std::move(reason);
  return false;
}

std::string_view Text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A decimal field of an ar header: digits, then spaces to its end.
bool ArNumber(std::string_view field, uint64_t* value) {
  size_t end = field.find_last_not_of(' ');
  if (end == std::string_view::npos) return false;
  field = field.substr(0, end + 1);
  // The size field is ten characters wide, and ten decimal digits cannot overflow 64 bits.
  if (field.size() > 10) return false;
  *value = 0;
  for (char c : field) {
    if (!IsDigit(c)) return false;
    *value = *value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// A member's name: space padding and the GNU "/" terminator dropped.
std::string ArName(std::string_view field) {
  // "data.tar.xz/" followed by four spaces becomes "data.tar.xz"; a field of spaces alone gives an
  // empty name.
  size_t end = field.find_last_not_of(' ');
  std::string_view name = end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1);
  if (!name.empty() && name.back() == '/') name.remove_suffix(1);
  return std::string(name);
}

bool OneOf(std::string_view name, std::string_view stem, std::initializer_list<std::string_view> suffixes) {
  if (name.substr(0, stem.size()) != stem) return false;
  const std::string_view rest = name.substr(stem.size());
  // What follows the stem must equal a suffix exactly, so "control.tar.gz.old" does not match.
  return std::find(suffixes.begin(), suffixes.end(), rest) != suffixes.end();
}

// An octal number field of a tar header: optional spaces, digits, then a
// NUL or space. Base-256 values (for sizes over 8 GiB) are refused.
bool TarNumber(std::string_view field, uint64_t* value) {
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  *value = 0;
  size_t digits = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i, ++digits) {
    // Checked before the multiplication: a value of 2^60 or more is refused before another octal
    // digit could push bits off the top.
    if (*value >> 60) return false;
    *value = *value * 8 + static_cast<uint64_t>(field[i] - '0');
  }
  // This catches blank fields, and base-256 ones too, since their first byte is not an octal
  // digit.
  if (digits == 0) return false;
  for (; i < field.size(); ++i)
    if (field[i] != '\0' && field[i] != ' ') return false;
  return true;
}

// A name that fills its whole field has no NUL; find then gives npos and the full field is
// returned.
std::string_view CString(std::string_view field) { return field.substr(0, field.find('\0')); }

std::string_view WithoutLeadingDots(std::string_view name) {
  // Loops because removing one prefix can uncover another: ".//control" becomes "/control", then
  // "control".
  for (;;) {
    if (name.substr(0, 2) == "./") name.remove_prefix(2);
    else if (name.substr(0, 1) == "/") name.remove_prefix(1);
    else return name;
  }
}

// The "path" record of a pax extended header ("LEN path=VALUE\n" records).
bool PaxPath(std::string_view records, std::string* path, std::string* error) {
  while (!records.empty()) {
    const size_t space = records.find(' ');
    uint64_t length = 0;
    // With at most nine digits, the length built below cannot overflow.
    if (space == std::string_view::npos || space == 0 || space > 9) return Fail(error, "pax record without a length");
    for (char c : records.substr(0, space)) {
      if (!IsDigit(c)) return Fail(error, "pax record without a length");
      length = length * 10 + static_cast<uint64_t>(c - '0');
    }
    if (length <= space + 1 || length > records.size() || records[length - 1] != '\n')
      return Fail(error, "pax record length beyond its header");
    // The length counts its own digits, the space and the newline. For "18 path=./control\n" space
    // is 2, so the record starts at 3 and is 18 - 2 - 2 = 14 characters long. The check above
    // keeps this subtraction from wrapping.
    const std::string_view record = records.substr(space + 1, length - space - 2);
    // The last path record wins, and other keys are passed over.
    if (record.substr(0, 5) == "path=") *path = std::string(record.substr(5));
    records.remove_prefix(length);
  }
  return true;
}

}  // namespace

bool ReadMembers(std::span<const uint8_t> package, Members* members, std::string* error) {
  *members = Members();
  if (package.size() < kArMagic.size() || Text(package.first(kArMagic.size())) != kArMagic)
    return Fail(error, "not an ar archive");
  // The stage only moves forward, which fixes the order debian-binary, control, data. A repeated
  // or misplaced archive matches no branch and is refused as unexpected.
  enum { kWantBinary, kWantControl, kWantData, kAfterData } stage = kWantBinary;
  size_t offset = kArMagic.size();
  while (offset < package.size()) {
    // offset never passes the end of the package, so this subtraction and the one for the member
    // size cannot wrap.
    if (package.size() - offset < kArHeader) return Fail(error, "member header cut off at " + std::to_string(offset));
    const std::string_view header = Text(package.subspan(offset, kArHeader));
    if (header.substr(58, 2) != "`\n") return Fail(error, "member header without its end mark at " + std::to_string(offset));
    uint64_t size = 0;
    if (!ArNumber(header.substr(48, 10), &size)) return Fail(error, "member size is not a number at " + std::to_string(offset));
    const std::string name = ArName(header.substr(0, 16));
    offset += kArHeader;
    // Measured against what is left, so the span taken next lies wholly inside the package.
    if (size > package.size() - offset)
      return Fail(error, "member " + name + " claims " + std::to_string(size) + " bytes, " +
                             std::to_string(package.size() - offset) + " are there");
    const std::span<const uint8_t> contents = package.subspan(offset, size);
    offset += size;
    // Members start on even offsets; a missing pad byte is tolerated at the end only.
    if (size % 2) {
      if (offset < package.size() && package[offset] != '\n') return Fail(error, "member " + name + " without its pad byte");
      if (offset < package.size()) ++offset;
    }

    if (stage == kWantBinary) {
      if (name != "debian-binary") return Fail(error, "first member is not debian-binary");
      const std::string_view format = Text(contents);
      // "2.0\n" passes: any minor version is accepted, but the line has to be ended.
      if (format.substr(0, 2) != "2." || format.find('\n') == std::string_view::npos)
        return Fail(error, "package format is not 2.x");
      members->debian_binary = contents;
      stage = kWantControl;
    } else if (!name.empty() && name[0] == '_') {
      // Members whose names start with '_' may stand anywhere after debian-binary. Only this one
      // is recorded, and its contents are not checked here; the others are skipped.
      if (name == "_gpgorigin") {
        if (members->signed_origin) return Fail(error, "two _gpgorigin members");
        members->signed_origin = true;
        members->origin_signature = contents;
      }
    } else if (stage == kWantControl && OneOf(name, "control.tar", {"", ".gz", ".xz", ".zst"})) {
      members->control = contents;
      members->control_name = name;
      stage = kWantData;
    } else if (stage == kWantData && OneOf(name, "data.tar", {"", ".gz", ".xz", ".zst", ".bz2", ".lzma"})) {
      members->data = contents;
      members->data_name = name;
      stage = kAfterData;
    } else {
      return Fail(error, "unexpected member " + name);
    }
  }
  // The stage reached tells which member was still awaited when the package ended.
  if (stage != kAfterData)
    return Fail(error, stage == kWantBinary ? "no members" : stage == kWantControl ? "no control archive" : "no data archive");
  return true;
}

// The suffix of the member name picks the method. Success means that out holds at most limit
// bytes; after a failure it may hold part of the data.
bool Decompress(std::string_view member_name, std::span<const uint8_t> packed, size_t limit,
                std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  const std::string too_large = "control archive unpacks to more than " + std::to_string(limit) + " bytes";
  auto ends_with = [&](std::string_view suffix) {
    return member_name.size() >= suffix.size() && member_name.substr(member_name.size() - suffix.size()) == suffix;
  };
  constexpr size_t kChunk = 64 * 1024;

  if (ends_with(".tar")) {
    if (packed.size() > limit) return Fail(error, too_large);
    out->assign(packed.begin(), packed.end());
    return true;
  }
  if (ends_with(".gz")) {
    z_stream z{};
    // Adding 16 makes zlib expect a gzip header and trailer instead of its own format.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Fail(error, "zlib cannot start");
    // Ends the stream on every return path below. It is set up only once inflateInit2 has
    // succeeded.
    std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, inflateEnd);
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(std::min<size_t>(packed.size(), UINT_MAX));
    for (;;) {
      const size_t had = out->size();
      if (had >= limit + 1) return Fail(error, too_large);
      // The buffer may grow to one byte past the limit, and that byte tells "exactly full" from
      // "too large". With a limit of 100, 100 bytes pass, while data of 101 bytes fills the extra
      // byte and is refused.
      out->resize(std::min(had + kChunk, limit + 1));
      z.next_out = out->data() + had;
      z.avail_out = static_cast<uInt>(out->size() - had);
      const int rc = inflate(&z, Z_NO_FLUSH);
      // Cuts the buffer back to the bytes really produced, so that its size is the place where the
      // next round writes.
      out->resize(out->size() - z.avail_out);
      if (rc == Z_STREAM_END) break;
      // Z_BUF_ERROR with a full output buffer only asks for more room, which the next round gives.
      if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0))
        return Fail(error, std::string("gzip data do not unpack: ") + (z.msg ? z.msg : std::to_string(rc)));
      // All input used, room left in the output and still no end of stream: nothing more can come,
      // so the loop would never finish.
      if (z.avail_in == 0 && z.avail_out != 0) return Fail(error, "gzip data cut off");
    }
    if (out->size() > limit) return Fail(error, too_large);
    return true;
  }
  if (ends_with(".xz")) {
    lzma_stream x = LZMA_STREAM_INIT;
    // The decoder may use at most 64 MiB of memory; a stream that needs more ends in an error.
    if (lzma_stream_decoder(&x, 64u << 20, 0) != LZMA_OK) return Fail(error, "liblzma cannot start");
    std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> end(&x, lzma_end);
    x.next_in = packed.data();
    x.avail_in = packed.size();
    for (;;) {
      const size_t had = out->size();
      if (had >= limit + 1) return Fail(error, too_large);
      out->resize(std::min(had + kChunk, limit + 1));
      x.next_out = out->data() + had;
      x.avail_out = out->size() - had;
      // LZMA_FINISH says that all the input is already here. A cut-off stream then ends in an
      // error code, so this loop needs no test of its own for it.
      const lzma_ret rc = lzma_code(&x, LZMA_FINISH);
      out->resize(out->size() - x.avail_out);
      if (rc == LZMA_STREAM_END) break;
      if (rc != LZMA_OK) return Fail(error, "xz data do not unpack (liblzma " + std::to_string(rc) + ")");
    }
    if (out->size() > limit) return Fail(error, too_large);
    return true;
  }
  if (ends_with(".zst")) {
    std::unique_ptr<ZSTD_DStream, size_t (*)(ZSTD_DStream*)> z(ZSTD_createDStream(), ZSTD_freeDStream);
    if (!z) return Fail(error, "libzstd cannot start");
    // A window of at most 64 MiB, as for xz: a frame asking for more is refused.
    ZSTD_DCtx_setParameter(z.get(), ZSTD_d_windowLogMax, 26);
    ZSTD_inBuffer in{packed.data(), packed.size(), 0};
    // Zero from the decoder means that the frame is complete and flushed; starting at 1 gets the
    // loop going.
    size_t rc = 1;
    while (rc != 0) {
      const size_t had = out->size();
      if (had >= limit + 1) return Fail(error, too_large);
      out->resize(std::min(had + kChunk, limit + 1));
      ZSTD_outBuffer o{out->data() + had, out->size() - had, 0};
      rc = ZSTD_decompressStream(z.get(), &o, &in);
      out->resize(had + o.pos);
      if (ZSTD_isError(rc)) return Fail(error, std::string("zstd data do not unpack: ") + ZSTD_getErrorName(rc));
      if (rc != 0 && in.pos == in.size && o.pos < o.size) return Fail(error, "zstd data cut off");
    }
    // Exactly one frame is accepted, so whatever follows it makes the data invalid.
    if (in.pos != in.size) return Fail(error, "bytes after the zstd frame");
    if (out->size() > limit) return Fail(error, too_large);
    return true;
  }
  return Fail(error, "unknown compression of " + std::string(member_name));
}

bool FindTarFile(std::span<const uint8_t> tar, std::string_view name, std::span<const uint8_t>* contents,
                 std::string* error) {
  // The entry names get the same treatment, so "control" also finds "./control". The first match
  // ends the search, and the returned span points into tar, which must outlive it.
  name = WithoutLeadingDots(name);
  std::string long_name;  // from a GNU 'L' entry or a pax header, for the next entry
  bool have_long_name = false;
  size_t offset = 0;
  while (offset < tar.size()) {
    if (tar.size() - offset < kTarBlock) return Fail(error, "control archive cut off in a header");
    const std::span<const uint8_t> block = tar.subspan(offset, kTarBlock);
    // One block of zeros is enough to end the archive here.
    if (std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; })) break;
    const std::string_view header = Text(block);

    uint64_t stored_sum = 0;
    if (!TarNumber(header.substr(148, 8), &stored_sum)) return Fail(error, "tar header checksum is not a number");
    uint64_t sum = 0;
    // The checksum is the sum of the header's bytes with its own eight counted as spaces, because
    // it is computed before it is filled in.
    for (size_t i = 0; i < kTarBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : block[i];
    if (sum != stored_sum) return Fail(error, "tar header checksum does not match");

    uint64_t size = 0;
    if (!TarNumber(header.substr(124, 12), &size)) return Fail(error, "tar entry size is not a number");
    offset += kTarBlock;
    if (size > tar.size() - offset) return Fail(error, "tar entry claims more bytes than are there");
    const std::span<const uint8_t> data = tar.subspan(offset, size);
    // Contents are padded to whole blocks: 700 bytes take 1024, and 512 take 512. The min below
    // lets the last entry lack its padding without moving offset past the end.
    const uint64_t padded = (size + kTarBlock - 1) / kTarBlock * kTarBlock;
    offset += std::min<uint64_t>(padded, tar.size() - offset);

    const char type = header[156];
    if (type == 'L') {
      long_name = std::string(CString(Text(data)));
      have_long_name = true;
      continue;
    }
    if (type == 'x') {
      std::string path;
      if (!PaxPath(Text(data), &path, error)) return false;
      if (!path.empty()) {
        long_name = path;
        have_long_name = true;
      }
      continue;
    }
    // A global header is ignored; offset already stands behind its data.
    if (type == 'g') continue;

    std::string entry;
    if (have_long_name) {
      entry = long_name;
    } else {
      entry = std::string(CString(header.substr(0, 100)));
      // POSIX ustar keeps the front of a long name in the prefix field; GNU's
      // "ustar  " header uses those bytes for other things.
      if (header.substr(257, 6) == std::string_view("ustar\0", 6)) {
        const std::string_view prefix = CString(header.substr(345, 155));
        if (!prefix.empty()) entry = std::string(prefix) + "/" + entry;
      }
    }
    // A long name belongs to the next real entry alone. Left in place, it would rename all the
    // entries after it.
    have_long_name = false;
    long_name.clear();
    if (WithoutLeadingDots(entry) == name) {
      // '0', NUL and '7' all mark regular files. A link or folder of the wanted name is an error,
      // and the search does not go on.
      if (type != '0' && type != '\0' && type != '7') return Fail(error, std::string(name) + " is not a regular file");
      *contents = data;
      return true;
    }
  }
  return Fail(error, "no " + std::string(name) + " in the control archive");
}

bool ParseControl(std::string_view text, Control* control, std::string* error) {
  *control = Control();
  bool seen_package = false, seen_version = false, seen_architecture = false;
  std::string* current = nullptr;  // a field that takes no continuation lines
  bool started = false;
  while (!text.empty()) {
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (line.find_first_not_of(" \t") == std::string_view::npos) {
      if (started) break;  // the first paragraph is the package's
      continue;
    }
    if (line[0] == ' ' || line[0] == '\t') {
      if (!started) return Fail(error, "control file starts with a continuation line");
      // current is null after a field that is not kept, such as Description, so its continuation
      // lines are skipped.
      if (current) return Fail(error, "a continuation line in a single-line field");
      continue;
    }
    started = true;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Fail(error, "control line without a field name");
    std::string field(line.substr(0, colon));
    // Field names match in any case. Only ASCII capitals change: 'P' is 80 and becomes 112, 'p'.
    std::transform(field.begin(), field.end(), field.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    std::string_view value = line.substr(colon + 1);
    const size_t first = value.find_first_not_of(" \t");
    value = first == std::string_view::npos ? std::string_view() : value.substr(first);
    // For an empty value find_last_not_of gives npos, and npos + 1 is 0, so the result stays
    // empty.
    value = value.substr(0, value.find_last_not_of(" \t") + 1);

    bool* seen = nullptr;
    // Reset for each field, so that a continuation line is judged by the field right above it.
    current = nullptr;
    if (field == "package") seen = &seen_package, current = &control->package;
    else if (field == "version") seen = &seen_version, current = &control->version;
    else if (field == "architecture") seen = &seen_architecture, current = &control->architecture;
    if (!current) continue;
    // A repeated field is refused, so that neither of two values wins silently.
    if (*seen) return Fail(error, "field " + field + " twice in the control file");
    *seen = true;
    *current = std::string(value);
  }
  // A field that is there without a value counts as missing.
  if (control->package.empty()) return Fail(error, "control file without Package");
  if (control->version.empty()) return Fail(error, "control file without Version");
  if (control->architecture.empty()) return Fail(error, "control file without Architecture");
  if (!IsValidDebianVersion(control->version)) return Fail(error, "Version " + control->version + " is not valid");
  return true;
}

bool ReadControl(const Members& members, Control* control, std::string* error) {
  // A control archive holds a few small scripts and lists.
  constexpr size_t kControlLimit = 16u << 20;
  // Holds the unpacked bytes that file points into, so it must live until ParseControl has copied
  // the values out.
  std::vector<uint8_t> tar;
  if (!Decompress(members.control_name, members.control, kControlLimit, &tar, error)) return false;
  std::span<const uint8_t> file;
  if (!FindTarFile(tar, "control", &file, error)) return false;
  return ParseControl(Text(file), control, error);
}

}  // namespace deb
}  // namespace platform
