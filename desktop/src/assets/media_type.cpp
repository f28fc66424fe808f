// Media types for the asset scheme: content signatures first, then the path's ending.
#include "assets/media_type.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace zephrune::assets {

namespace {

using Bytes = std::span<const std::uint8_t>;

// True when `bytes` holds `literal` at `offset`. A literal with NUL bytes in it must carry its
// size (std::string_view(text, n)): a plain C string would end at the first NUL.
bool at(Bytes bytes, std::size_t offset, std::string_view literal) {
  // Comparing the size with offset before subtracting keeps the unsigned difference from wrapping.
  // With 10 bytes, offset 8 and a 4-byte literal, 10 - 8 = 2 < 4, so the answer is false. An empty
  // literal matches at any offset up to the size.
  if (bytes.size() < offset || bytes.size() - offset < literal.size()) return false;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (bytes[offset + i] != static_cast<std::uint8_t>(literal[i])) return false;
  }
  return true;
}

bool starts(Bytes bytes, std::string_view literal) { return at(bytes, 0, literal); }

bool starts_any(Bytes bytes, std::initializer_list<std::string_view> literals) {
  for (std::string_view literal : literals) {
    if (starts(bytes, literal)) return true;
  }
  return false;
}

// Reads without bounds checks, so callers must first make sure offset + 4 bytes exist, as
// is_java_class does with its size test.
std::uint32_t read_u32_be(Bytes bytes, std::size_t offset) {
  return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
         (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

// Little-endian: bytes 0x34 0x12 give 0x1234. The result is widened to 32 bits so read_u32_le can
// shift the high half by 16.
std::uint32_t read_u16_le(Bytes bytes, std::size_t offset) {
  return std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8);
}

std::uint32_t read_u32_le(Bytes bytes, std::size_t offset) {
  return read_u16_le(bytes, offset) | (read_u16_le(bytes, offset + 2) << 16);
}

// --- Container formats whose first bytes name a family and whose brand names the kind. ---

// ISO base media files ("....ftyp<brand>"): the major brand tells the kind.
bool ftyp_brand(Bytes bytes, std::initializer_list<std::string_view> brands) {
  // Needs "ftyp" at 4 and at least 12 bytes. Each brand is compared only over its own length, so
  // the three-character "3gp" accepts any fourth character.
  if (!at(bytes, 4, "ftyp") || bytes.size() < 12) return false;
  for (std::string_view brand : brands) {
    if (at(bytes, 8, brand)) return true;
  }
  return false;
}

// Needs "RIFF" at 0 and the form name at 8; the four bytes in between are not read.
bool riff_form(Bytes bytes, std::string_view form) { return starts(bytes, "RIFF") && at(bytes, 8, form); }

// Any of the three four-byte openings counts here, but zip_mimetype and zip_has_entry accept only
// the first of them at offset 0.
bool is_zip(Bytes bytes) { return starts_any(bytes, {"PK\x03\x04", "PK\x05\x06", "PK\x07\x08"}); }

// A ZIP whose first entry is an uncompressed "mimetype" file holding `media_type`: the layout
// that EPUB and OpenDocument prescribe.
bool zip_mimetype(Bytes bytes, std::string_view media_type) {
  // The name is read right after the 30-byte local header and the contents right after the 8-byte
  // name, so this matches only when nothing sits between them. The contents need only begin with
  // media_type.
  return starts(bytes, "PK\x03\x04") && at(bytes, 30, "mimetype") && at(bytes, 38, media_type);
}

// Whether one of the first local entries of a ZIP has a name beginning with `prefix`. Walks the
// local headers; an entry that defers its sizes to a trailing descriptor makes the walk search
// for the next header instead.
bool zip_has_entry(Bytes bytes, std::string_view prefix) {
  // The walk stops after 64 entries, so a matching entry further in is not found and the answer is
  // false.
  constexpr int kMaxEntries = 64;
  constexpr std::size_t kHeaderSize = 30;
  std::size_t offset = 0;
  for (int entry = 0; entry < kMaxEntries; ++entry) {
    // The signature check passing guarantees offset <= size, so the subtraction cannot wrap. Fewer
    // than 30 bytes left ends the walk.
    if (!at(bytes, offset, "PK\x03\x04") || bytes.size() - offset < kHeaderSize) return false;
    // Fields are read from fixed offsets inside the 30-byte header: flags at 6, compressed size at
    // 18, name length at 26 and extra length at 28.
    const std::uint32_t flags = read_u16_le(bytes, offset + 6);
    const std::uint32_t compressed = read_u32_le(bytes, offset + 18);
    const std::size_t name_length = read_u16_le(bytes, offset + 26);
    const std::size_t extra_length = read_u16_le(bytes, offset + 28);
    const std::size_t name_offset = offset + kHeaderSize;
    if (bytes.size() - name_offset < name_length) return false;
    // The length test keeps the prefix inside the name, so a three-byte name "wor" cannot match
    // "word/" by running into the bytes after it.
    if (name_length >= prefix.size() && at(bytes, name_offset, prefix)) return true;
    std::size_t next = name_offset + name_length + extra_length;
    // With bit 0x08 clear, the data is skipped by its compressed size. With it set, the bytes are
    // scanned for the next header signature, and finding none ends the walk.
    if ((flags & 0x08) == 0) {
      next += compressed;
    } else {
      while (next < bytes.size() && !at(bytes, next, "PK\x03\x04")) ++next;
    }
    // Example: in a 100-byte buffer, a first entry of 30 + 5 + 0 + 70 bytes gives next = 105, past
    // the end, so the walk returns false.
    if (next >= bytes.size()) return false;
    offset = next;
  }
  return false;
}

// EBML (Matroska) files name their flavour in a DocType element near the start.
bool ebml_doc_type(Bytes bytes, std::string_view doc_type) {
  if (!starts(bytes, "\x1A\x45\xDF\xA3")) return false;
  // Only the first 64 bytes are searched. At each position i the two marker bytes are checked at i
  // and i+1, the byte at i+2 is skipped, and the name is compared at i+3; at() keeps that compare
  // inside the buffer.
  const std::size_t limit = std::min<std::size_t>(bytes.size(), 64);
  for (std::size_t i = 4; i + 2 + doc_type.size() <= limit; ++i) {
    if (bytes[i] == 0x42 && bytes[i + 1] == 0x82 && at(bytes, i + 3, doc_type)) return true;
  }
  return false;
}

// --- Individual kinds that need more than one fixed pattern. ---

// Java class files and universal Mach-O binaries share CAFEBABE; the next word is a class
// file's version (45 and up) or a small count of architectures.
bool is_java_class(Bytes bytes) {
  // This test and is_mach_o both need 8 bytes and split on the big-endian word at 4: a value of 52
  // makes a class file, 2 a universal binary. A 4- to 7-byte file with this opening matches
  // neither.
  return starts(bytes, "\xCA\xFE\xBA\xBE") && bytes.size() >= 8 && read_u32_be(bytes, 4) >= 45;
}
bool is_mach_o(Bytes bytes) {
  // Besides the shared opening, four other fixed openings count as Mach-O with no further check.
  if (starts(bytes, "\xCA\xFE\xBA\xBE")) return bytes.size() >= 8 && read_u32_be(bytes, 4) < 45;
  return starts_any(bytes, {"\xFE\xED\xFA\xCE", "\xFE\xED\xFA\xCF", "\xCE\xFA\xED\xFE", "\xCF\xFA\xED\xFE"});
}

// The one-byte "\0" literal must carry its size; as a plain C string it would be empty and match
// whenever the buffer has at least 7 bytes.
bool is_dex(Bytes bytes) { return starts(bytes, "dex\n") && at(bytes, 7, std::string_view("\0", 1)); }

// A DER certificate is a SEQUENCE with a two-byte length that opens with another such SEQUENCE
// (the to-be-signed part).
bool is_der_certificate(Bytes bytes) { return starts(bytes, "\x30\x82") && at(bytes, 4, "\x30\x82"); }

// Checked at three fixed offsets, so a buffer shorter than 0x8001 + 5 bytes fails all three.
bool is_iso9660(Bytes bytes) {
  return at(bytes, 0x8001, "CD001") || at(bytes, 0x8801, "CD001") || at(bytes, 0x9001, "CD001");
}

// The marker is looked for at the start of the last 512 bytes, so this needs the whole file rather
// than just its head.
bool is_apple_disk_image(Bytes bytes) { return bytes.size() >= 512 && at(bytes, bytes.size() - 512, "koly"); }

// The reserved words of a bitmap file header are zero; "BM" alone is too common at the start
// of text to trust.
bool is_bmp(Bytes bytes) { return starts(bytes, "BM") && at(bytes, 6, std::string_view("\0\0\0\0", 4)); }

bool is_ico(Bytes bytes) {
  // The two-byte count at offset 4 must be nonzero; the size test keeps read_u16_le inside the
  // buffer.
  return starts(bytes, std::string_view("\0\0\1\0", 4)) && bytes.size() >= 6 && read_u16_le(bytes, 4) > 0;
}
// Same test as is_ico except for the third byte of the opening.
bool is_cur(Bytes bytes) {
  return starts(bytes, std::string_view("\0\0\2\0", 4)) && bytes.size() >= 6 && read_u16_le(bytes, 4) > 0;
}

bool is_tiff(Bytes bytes) { return starts_any(bytes, {std::string_view("II*\0", 4), std::string_view("MM\0*", 4)}); }
// Since this is TIFF plus "CR" at 8, it must come before image/tiff in kBinaryKinds, or the
// generic entry would answer first.
bool is_canon_cr2(Bytes bytes) { return is_tiff(bytes) && at(bytes, 8, "CR"); }

bool is_jpeg_xl(Bytes bytes) {
  // Two forms are accepted: a two-byte opening or a 12-byte one. The longer one holds NUL bytes
  // and so carries its size.
  return starts(bytes, "\xFF\x0A") || starts(bytes, std::string_view("\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12));
}

// Any one of four openings. None overlaps the two used for audio/aac, so their order in the list
// does not matter.
bool is_mp3(Bytes bytes) { return starts_any(bytes, {"ID3", "\xFF\xFB", "\xFF\xF3", "\xFF\xF2"}); }

// An Ogg file with "OpusHead" at 28 is Opus. This entry comes before audio/ogg, which accepts any
// "OggS" opening.
bool is_ogg_opus(Bytes bytes) { return starts(bytes, "OggS") && at(bytes, 28, "OpusHead"); }

// Embedded OpenType: the magic "LP" sits at 34 and the version at 8 is one of three values.
bool is_eot(Bytes bytes) {
  // A buffer shorter than 36 bytes fails this first test and is never EOT.
  if (!at(bytes, 34, "LP")) return false;
  return at(bytes, 8, std::string_view("\0\0\1\0", 4)) || at(bytes, 8, std::string_view("\1\0\2\0", 4)) ||
         at(bytes, 8, std::string_view("\2\0\2\0", 4));
}

// Five bytes each, with sizes given explicitly because of the NULs. is_ttc further requires one of
// two version words after "ttcf".
bool is_ttf(Bytes bytes) { return starts(bytes, std::string_view("\0\1\0\0\0", 5)); }
bool is_otf(Bytes bytes) { return starts(bytes, std::string_view("OTTO\0", 5)); }
bool is_ttc(Bytes bytes) {
  return starts(bytes, "ttcf") &&
         (at(bytes, 4, std::string_view("\0\1\0\0", 4)) || at(bytes, 4, std::string_view("\0\2\0\0", 4)));
}

// Both forms sit at offset 257, so a buffer shorter than 263 bytes is never tar.
bool is_tar(Bytes bytes) {
  return at(bytes, 257, std::string_view("ustar\0", 6)) || at(bytes, 257, std::string_view("ustar  \0", 8));
}

// Comes before the generic unix-archive entry, whose opening this one extends.
bool is_debian_package(Bytes bytes) { return starts(bytes, "!<arch>\ndebian-binary"); }

bool is_midi(Bytes bytes) { return starts(bytes, std::string_view("MThd\0\0\0\x06", 8)); }

bool is_dds(Bytes bytes) { return starts(bytes, std::string_view("DDS \x7C\0\0\0", 8)); }

// The fourth byte must be a digit from 1 to 9, so "BZh" alone or followed by "0" is rejected.
bool is_bzip2(Bytes bytes) { return starts(bytes, "BZh") && bytes.size() >= 4 && bytes[3] >= '1' && bytes[3] <= '9'; }

bool is_gzip(Bytes bytes) { return starts(bytes, "\x1F\x8B\x08"); }

bool is_cab(Bytes bytes) { return starts(bytes, std::string_view("MSCF\0\0\0\0", 8)); }

bool is_lzip(Bytes bytes) { return starts(bytes, "LZIP\x01"); }

bool is_dsf(Bytes bytes) { return starts(bytes, std::string_view("DSD \x1C\0\0\0", 8)); }

bool is_mpeg_video(Bytes bytes) {
  // Either of two four-byte openings; both share their first three bytes and differ only in the
  // fourth.
  return starts_any(bytes, {std::string_view("\0\0\1\xBA", 4), std::string_view("\0\0\1\xB3", 4)});
}

bool is_jpeg2000(Bytes bytes) { return starts(bytes, std::string_view("\0\0\0\x0CjP  \x0D\x0A\x87\x0A", 12)); }

bool is_wasm(Bytes bytes) { return starts(bytes, std::string_view("\0asm\1\0\0\0", 8)); }

bool is_ole_storage(Bytes bytes) { return starts(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }

// Captureless lambdas convert to this plain function pointer, which lets kBinaryKinds be one
// constexpr array mixing named and inline tests.
struct Kind {
  std::string_view media_type;
  bool (*matches)(Bytes);
};

// Order matters where formats share a family: specific brands and ZIP-based documents come
// before the generic container they live in.
constexpr std::array kBinaryKinds = {
    // WebAssembly, executables and code.
    Kind{"application/wasm", is_wasm},
    Kind{"application/x-executable", [](Bytes b) { return starts(b, "\x7F" "ELF"); }},
    Kind{"application/vnd.microsoft.portable-executable", [](Bytes b) { return starts(b, "MZ"); }},
    Kind{"application/java-vm", is_java_class},
    Kind{"application/x-mach-binary", is_mach_o},
    Kind{"application/vnd.android.dex", is_dex},
    Kind{"application/vnd.android.dey", [](Bytes b) { return starts(b, "dey\n"); }},
    Kind{"application/x-llvm", [](Bytes b) { return starts(b, "BC\xC0\xDE"); }},
    Kind{"application/x-lua-bytecode", [](Bytes b) { return starts(b, "\x1BLua"); }},
    Kind{"application/x-ms-shortcut", [](Bytes b) { return starts(b, std::string_view("L\0\0\0\1\x14\2\0", 8)); }},
    Kind{"application/x-shockwave-flash", [](Bytes b) { return starts_any(b, {"FWS", "CWS", "ZWS"}); }},
    Kind{"application/x-google-chrome-extension", [](Bytes b) { return starts(b, "Cr24"); }},
    Kind{"application/x-nintendo-nes-rom", [](Bytes b) { return starts(b, "NES\x1A"); }},
    // Certificates, keys, disk images and databases.
    Kind{"application/x-x509-ca-cert", is_der_certificate},
    Kind{"application/x-java-keystore", [](Bytes b) { return starts(b, "\xFE\xED\xFE\xED"); }},
    Kind{"application/vnd.sqlite3", [](Bytes b) { return starts(b, std::string_view("SQLite format 3\0", 16)); }},
    Kind{"application/x-iso9660-image", is_iso9660},
    Kind{"application/x-vhd", [](Bytes b) { return starts(b, "conectix"); }},
    Kind{"application/x-vhdx", [](Bytes b) { return starts(b, "vhdxfile"); }},
    Kind{"application/x-vmdk", [](Bytes b) { return starts(b, "KDMV"); }},
    Kind{"application/x-qemu-disk", [](Bytes b) { return starts(b, "QFI\xFB"); }},
    Kind{"application/vnd.tcpdump.pcap", [](Bytes b) { return starts_any(b, {"\xD4\xC3\xB2\xA1", "\xA1\xB2\xC3\xD4"}); }},
    Kind{"application/vnd.apache.parquet", [](Bytes b) { return starts(b, "PAR1"); }},
    Kind{"application/vnd.apache.arrow.file", [](Bytes b) { return starts(b, std::string_view("ARROW1\0\0", 8)); }},
    Kind{"application/avro", [](Bytes b) { return starts(b, "Obj\x01"); }},
    // E-books and documents.
    Kind{"application/epub+zip", [](Bytes b) { return zip_mimetype(b, "application/epub+zip"); }},
    Kind{"application/x-mobipocket-ebook", [](Bytes b) { return at(b, 60, "BOOKMOBI"); }},
    Kind{"image/vnd.djvu", [](Bytes b) { return starts(b, "AT&TFORM") && (at(b, 12, "DJVU") || at(b, 12, "DJVM")); }},
    Kind{"application/pdf", [](Bytes b) { return starts(b, "%PDF-"); }},
    Kind{"application/postscript", [](Bytes b) { return starts(b, "%!PS"); }},
    Kind{"application/rtf", [](Bytes b) { return starts(b, "{\\rtf"); }},
    // Images.
    Kind{"image/png", [](Bytes b) { return starts(b, "\x89PNG\x0D\x0A\x1A\x0A"); }},
    Kind{"image/jpeg", [](Bytes b) { return starts(b, "\xFF\xD8\xFF"); }},
    Kind{"image/jp2", is_jpeg2000},
    Kind{"image/jxl", is_jpeg_xl},
    Kind{"image/vnd.ms-photo", [](Bytes b) { return starts(b, "II\xBC"); }},
    Kind{"image/gif", [](Bytes b) { return starts_any(b, {"GIF87a", "GIF89a"}); }},
    Kind{"image/webp", [](Bytes b) { return riff_form(b, "WEBP"); }},
    Kind{"image/x-canon-cr2", is_canon_cr2},
    Kind{"image/tiff", is_tiff},
    Kind{"image/x-olympus-orf", [](Bytes b) { return starts_any(b, {"IIRO\x08", "IIRS\x08", "MMOR"}); }},
    Kind{"image/x-panasonic-rw2", [](Bytes b) { return starts(b, std::string_view("IIU\0", 4)); }},
    Kind{"image/x-fujifilm-raf", [](Bytes b) { return starts(b, "FUJIFILMCCD-RAW"); }},
    Kind{"image/bmp", is_bmp},
    Kind{"image/vnd.microsoft.icon", is_ico},
    Kind{"image/x-win-bitmap", is_cur},
    Kind{"image/x-icns", [](Bytes b) { return starts(b, "icns"); }},
    Kind{"image/vnd.adobe.photoshop", [](Bytes b) { return starts(b, "8BPS"); }},
    Kind{"image/x-xcf", [](Bytes b) { return starts(b, "gimp xcf"); }},
    Kind{"image/x-exr", [](Bytes b) { return starts(b, "\x76\x2F\x31\x01"); }},
    Kind{"image/vnd.ms-dds", is_dds},
    Kind{"image/qoi", [](Bytes b) { return starts(b, "qoif"); }},
    Kind{"image/avif", [](Bytes b) { return ftyp_brand(b, {"avif", "avis"}); }},
    Kind{"image/heic", [](Bytes b) { return ftyp_brand(b, {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs"}); }},
    Kind{"image/heif", [](Bytes b) { return ftyp_brand(b, {"mif1", "msf1"}); }},
    Kind{"image/x-canon-cr3", [](Bytes b) { return ftyp_brand(b, {"crx "}); }},
    // Video.
    Kind{"video/x-m4v", [](Bytes b) { return ftyp_brand(b, {"M4V ", "M4VH", "M4VP"}); }},
    Kind{"video/quicktime", [](Bytes b) { return ftyp_brand(b, {"qt  "}) || at(b, 4, "moov"); }},
    Kind{"video/3gpp", [](Bytes b) { return ftyp_brand(b, {"3gp"}); }},
    Kind{"video/3gpp2", [](Bytes b) { return ftyp_brand(b, {"3g2"}); }},
    Kind{"audio/mp4", [](Bytes b) { return ftyp_brand(b, {"M4A ", "M4B ", "M4P "}); }},
    Kind{"video/mp4",
         [](Bytes b) {
           // Tried after the more specific ftyp brands for M4V, QuickTime, 3GPP and M4A audio.
           // Further down, the same ordering rule puts webm before matroska, Opus before Ogg, the
           // ZIP-based documents and packages before plain ZIP, and the Debian package before the
           // Unix archive.
           return ftyp_brand(b, {"isom", "iso2", "iso4", "iso5", "iso6", "mp41", "mp42", "avc1", "dash", "mmp4", "MSNV",
                                 "NDAS", "F4V ", "F4P "});
         }},
    Kind{"video/webm", [](Bytes b) { return ebml_doc_type(b, "webm"); }},
    Kind{"video/x-matroska", [](Bytes b) { return starts(b, "\x1A\x45\xDF\xA3"); }},
    Kind{"video/x-msvideo", [](Bytes b) { return riff_form(b, "AVI "); }},
    Kind{"video/x-ms-asf", [](Bytes b) { return starts(b, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"); }},
    Kind{"video/x-flv", [](Bytes b) { return starts(b, "FLV\x01"); }},
    Kind{"video/mpeg", is_mpeg_video},
    // Audio.
    Kind{"audio/mpeg", is_mp3},
    Kind{"audio/aac", [](Bytes b) { return starts_any(b, {"\xFF\xF1", "\xFF\xF9"}); }},
    Kind{"audio/x-flac", [](Bytes b) { return starts(b, "fLaC"); }},
    Kind{"audio/x-wav", [](Bytes b) { return riff_form(b, "WAVE"); }},
    Kind{"audio/x-aiff", [](Bytes b) { return starts(b, "FORM") && (at(b, 8, "AIFF") || at(b, 8, "AIFC")); }},
    Kind{"audio/opus", is_ogg_opus},
    Kind{"audio/ogg", [](Bytes b) { return starts(b, "OggS"); }},
    Kind{"audio/midi", is_midi},
    Kind{"audio/amr", [](Bytes b) { return starts(b, "#!AMR"); }},
    Kind{"audio/x-musepack", [](Bytes b) { return starts(b, "MPCK"); }},
    Kind{"audio/x-dsf", is_dsf},
    Kind{"audio/basic", [](Bytes b) { return starts(b, ".snd"); }},
    Kind{"audio/x-wavpack", [](Bytes b) { return starts(b, "wvpk"); }},
    // Fonts.
    Kind{"font/woff", [](Bytes b) { return starts(b, "wOFF"); }},
    Kind{"font/woff2", [](Bytes b) { return starts(b, "wOF2"); }},
    Kind{"font/ttf", is_ttf},
    Kind{"font/otf", is_otf},
    Kind{"font/collection", is_ttc},
    Kind{"application/vnd.ms-fontobject", is_eot},
    // Office documents (OpenXML and OpenDocument are ZIP archives; the older ones OLE storage).
    Kind{"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
         [](Bytes b) { return is_zip(b) && zip_has_entry(b, "word/"); }},
    Kind{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
         [](Bytes b) { return is_zip(b) && zip_has_entry(b, "xl/"); }},
    Kind{"application/vnd.openxmlformats-officedocument.presentationml.presentation",
         [](Bytes b) { return is_zip(b) && zip_has_entry(b, "ppt/"); }},
    Kind{"application/vnd.oasis.opendocument.text",
         [](Bytes b) { return zip_mimetype(b, "application/vnd.oasis.opendocument.text"); }},
    Kind{"application/vnd.oasis.opendocument.spreadsheet",
         [](Bytes b) { return zip_mimetype(b, "application/vnd.oasis.opendocument.spreadsheet"); }},
    Kind{"application/vnd.oasis.opendocument.presentation",
         [](Bytes b) { return zip_mimetype(b, "application/vnd.oasis.opendocument.presentation"); }},
    Kind{"application/x-ole-storage", is_ole_storage},
    // Archives and compressed streams.
    Kind{"application/vnd.android.package-archive",
         [](Bytes b) { return is_zip(b) && zip_has_entry(b, "AndroidManifest.xml"); }},
    Kind{"application/java-archive", [](Bytes b) { return is_zip(b) && zip_has_entry(b, "META-INF/MANIFEST.MF"); }},
    Kind{"application/zip", is_zip},
    Kind{"application/vnd.rar", [](Bytes b) { return starts_any(b, {std::string_view("Rar!\x1A\x07\0", 7), "Rar!\x1A\x07\x01"}); }},
    Kind{"application/x-7z-compressed", [](Bytes b) { return starts(b, "7z\xBC\xAF\x27\x1C"); }},
    Kind{"application/gzip", is_gzip},
    Kind{"application/x-bzip2", is_bzip2},
    Kind{"application/x-xz", [](Bytes b) { return starts(b, std::string_view("\xFD" "7zXZ\0", 6)); }},
    Kind{"application/zstd", [](Bytes b) { return starts(b, "\x28\xB5\x2F\xFD"); }},
    Kind{"application/x-lz4", [](Bytes b) { return starts(b, "\x04\x22\x4D\x18"); }},
    Kind{"application/x-lzip", is_lzip},
    Kind{"application/x-compress", [](Bytes b) { return starts_any(b, {"\x1F\x9D", "\x1F\xA0"}); }},
    Kind{"application/vnd.ms-cab-compressed", is_cab},
    Kind{"application/x-xar", [](Bytes b) { return starts(b, "xar!"); }},
    Kind{"application/x-rpm", [](Bytes b) { return starts(b, "\xED\xAB\xEE\xDB"); }},
    Kind{"application/vnd.debian.binary-package", is_debian_package},
    Kind{"application/x-unix-archive", [](Bytes b) { return starts(b, "!<arch>\n"); }},
    Kind{"application/x-cpio", [](Bytes b) { return starts_any(b, {"070707", "070701", "070702", "\xC7\x71"}); }},
    Kind{"application/x-tar", is_tar},
    Kind{"application/x-apple-diskimage", is_apple_disk_image},
};

// Tab, line feed, form feed, carriage return and space. A vertical tab or a non-ASCII space stops
// the skipping.
bool is_leading_space(std::uint8_t c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Only a to z change; every other byte, including UTF-8 bytes, compares as it is.
std::uint8_t ascii_upper(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 32) : c; }

// Only the buffer side is folded, so upper_literal must already be upper case. For example,
// "<html" in the file matches "<HTML", but a lower-case literal would never match letters.
bool at_ignoring_case(Bytes bytes, std::size_t offset, std::string_view upper_literal) {
  if (bytes.size() < offset || bytes.size() - offset < upper_literal.size()) return false;
  for (std::size_t i = 0; i < upper_literal.size(); ++i) {
    if (ascii_upper(bytes[offset + i]) != static_cast<std::uint8_t>(upper_literal[i])) return false;
  }
  return true;
}

// Each prefix must be followed by a space or '>', so "<a>" and "<b " count but "<abbr>" and
// "<br/>" do not. A prefix that ends the buffer never counts.
constexpr std::array<std::string_view, 17> kHtmlPrefixes = {
    "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
    "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};

// Leading whitespace is skipped first, so "\n  <html>" matches. A byte-order mark is not skipped
// here, unlike in is_xml.
bool is_html(Bytes bytes) {
  std::size_t start = 0;
  while (start < bytes.size() && is_leading_space(bytes[start])) ++start;
  for (std::string_view prefix : kHtmlPrefixes) {
    if (!at_ignoring_case(bytes, start, prefix)) continue;
    const std::size_t after = start + prefix.size();
    if (after < bytes.size() && (bytes[after] == ' ' || bytes[after] == '>')) return true;
  }
  return false;
}

// Whitespace and byte-order marks are skipped in any mix and number, then "<?xml" is compared
// ignoring case, with no check on what follows.
bool is_xml(Bytes bytes) {
  std::size_t start = 0;
  for (;;) {
    if (start < bytes.size() && is_leading_space(bytes[start])) {
      ++start;
    } else if (at(bytes, start, "\xEF\xBB\xBF")) {
      start += 3;
    } else {
      break;
    }
  }
  return at_ignoring_case(bytes, start, "<?XML");
}

// The size test rejects a bare two-byte "#!"; three bytes such as "#!/" are enough.
bool is_shell_script(Bytes bytes) { return bytes.size() >= 3 && starts(bytes, "#!"); }

struct Ending {
  std::string_view ending;
  std::string_view media_type;
};

// Each ending is matched exactly and case-sensitively against what follows the last dot, so
// "APP.JS" finds nothing here.
constexpr std::array kEndings = {
    Ending{"bin", "application/octet-stream"},
    Ending{"css", "text/css"},
    Ending{"less", "text/css"},
    Ending{"sass", "text/css"},
    Ending{"styl", "text/css"},
    Ending{"csv", "text/csv"},
    Ending{"html", "text/html"},
    Ending{"ico", "image/vnd.microsoft.icon"},
    Ending{"js", "text/javascript"},
    Ending{"mjs", "text/javascript"},
    Ending{"json", "application/json"},
    Ending{"jsonld", "application/ld+json"},
    Ending{"mp4", "video/mp4"},
    Ending{"rtf", "application/rtf"},
    Ending{"svg", "image/svg+xml"},
    Ending{"txt", "text/plain"},
};

}  // namespace

std::string_view media_type_from_path(std::string_view path) {
  // With no dot, the whole path is the ending, so a path "js" gets text/javascript. A dot inside a
  // folder name, as in "v1.2/file", yields the ending "2/file", which matches nothing.
  const std::size_t dot = path.rfind('.');
  const std::string_view ending = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const Ending& entry : kEndings) {
    if (entry.ending == ending) return entry.media_type;
  }
  // Any unlisted ending falls back to text/html, for example "readme.md".
  return "text/html";
}

// Binary kinds are tried in table order and the first match wins. The text checks run only after
// all of them fail, and an empty buffer matches none and gives nullopt.
std::optional<std::string_view> sniff_media_type(std::span<const std::uint8_t> bytes) {
  for (const Kind& kind : kBinaryKinds) {
    if (kind.matches(bytes)) return kind.media_type;
  }
  if (is_html(bytes)) return "text/html";
  if (is_xml(bytes)) return "text/xml";
  if (is_shell_script(bytes)) return "text/x-shellscript";
  return std::nullopt;
}

std::string_view media_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
  // An SVG is XML that the sniffer would call "text/xml", which the webview will not draw as
  // an image; its ending is the better witness.
  if (!path.ends_with(".svg")) {
    const std::optional<std::string_view> sniffed = sniff_media_type(bytes);
    // Example: "data.bin" whose bytes open with "%PDF-" is served as application/pdf, while bytes
    // that match nothing fall to the ending and give application/octet-stream.
    if (sniffed && *sniffed != "text/plain") return *sniffed;
  }
  // Reached for every ".svg" path, giving image/svg+xml, and for unrecognised bytes. The ends_with
  // test is case-sensitive, so "A.SVG" is sniffed.
  return media_type_from_path(path);
}

}  // namespace zephrune::assets
