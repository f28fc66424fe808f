// Media types: the ending table, the content signatures, the text rules and how they combine.
#include "assets/media_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zephrune::assets {
namespace {

using namespace std::string_view_literals;
using Bytes = std::vector<std::uint8_t>;

// Copies the text's bytes; an sv literal keeps its embedded NUL bytes.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// `literal` placed at `offset` in a zero-filled buffer of at least `size` bytes.
Bytes placed(std::size_t offset, std::string_view literal, std::size_t size = 0) {
  // The buffer is the larger of size and offset plus the literal's length, so the literal always
  // fits; e.g. placed(0x8001, "CD001") is 0x8006 bytes.
  Bytes out(std::max(size, offset + literal.size()), 0);
  std::copy(literal.begin(), literal.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
  return out;
}

void put_u16(Bytes& out, std::uint32_t value) {
  // Writes the low 16 bits little-endian, low byte first; higher bits are dropped.
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(Bytes& out, std::uint32_t value) {
  // Low half first, so the whole 32-bit value lands little-endian.
  put_u16(out, value & 0xFFFF);
  put_u16(out, value >> 16);
}

// An Embedded OpenType header: version 0x00010000 at 8, the magic "LP" at 34.
Bytes eot_header() {
  // 64 zero bytes with "LP" at 34; setting byte 10 to 1 makes the little-endian 32-bit value at 8
  // read 0x00010000.
  Bytes eot = placed(34, "LP", 64);
  eot[10] = 1;
  return eot;
}

// The first page of an Ogg stream whose first packet is an Opus header.
Bytes ogg_opus_page() {
  // 40 zero bytes with "OpusHead" at 28; copy_n then writes the four characters of "OggS" at 0
  // without a terminator.
  Bytes page = placed(28, "OpusHead", 40);
  std::copy_n("OggS", 4, page.begin());
  return page;
}

struct ZipEntry {
  std::string name;
  std::string data;
  bool sizes_after_data = false;  // general-purpose flag bit 3: a data descriptor follows
};

// Local file headers of stored entries, as an archiver writes them at the start of a ZIP.
Bytes zip(const std::vector<ZipEntry>& entries) {
  // Each entry becomes a 30-byte local header (signature, version, flags, method, time and date,
  // crc, two sizes, name length, extra length), followed by the name and the data; no central
  // directory is written.
  Bytes out;
  for (const ZipEntry& entry : entries) {
    const Bytes header = bytes("PK\x03\x04");
    out.insert(out.end(), header.begin(), header.end());
    put_u16(out, 20);                                 // version needed
    // Flag bit 3 set means both sizes in the header are zero and a 16-byte descriptor after the
    // data carries the crc and the real sizes.
    put_u16(out, entry.sizes_after_data ? 0x08 : 0);  // flags
    put_u16(out, 0);                                  // stored
    put_u32(out, 0);                                  // time and date
    put_u32(out, 0);                                  // crc
    const auto size = static_cast<std::uint32_t>(entry.data.size());
    // Compressed and uncompressed sizes both equal the data length, since entries are stored.
    put_u32(out, entry.sizes_after_data ? 0 : size);
    put_u32(out, entry.sizes_after_data ? 0 : size);
    put_u16(out, static_cast<std::uint32_t>(entry.name.size()));
    put_u16(out, 0);  // no extra field
    out.insert(out.end(), entry.name.begin(), entry.name.end());
    out.insert(out.end(), entry.data.begin(), entry.data.end());
    if (entry.sizes_after_data) {
      const Bytes descriptor = bytes("PK\x07\x08");
      out.insert(out.end(), descriptor.begin(), descriptor.end());
      put_u32(out, 0);
      put_u32(out, size);
      put_u32(out, size);
    }
  }
  return out;
}

TEST(MediaTypeFromPath, UsesTheTextAfterTheLastDotWithCase) {
  // The ending is the text after the last dot, compared case-sensitively with a fixed table; any
  // ending not in it, empty included, gives text/html, a path with no dot is looked up whole, and
  // a dot in a directory still counts, so "dir.d/js" has the ending "d/js".
  const std::pair<std::string, std::string> cases[] = {
      {"data.bin", "application/octet-stream"},
      {"styles.css", "text/css"},
      {"a.less", "text/css"},
      {"a.sass", "text/css"},
      {"a.styl", "text/css"},
      {"table.csv", "text/csv"},
      {"page.html", "text/html"},
      {"favicon.ico", "image/vnd.microsoft.icon"},
      {"app.js", "text/javascript"},
      {"module.mjs", "text/javascript"},
      {"data.json", "application/json"},
      {"data.jsonld", "application/ld+json"},
      {"clip.mp4", "video/mp4"},
      {"letter.rtf", "application/rtf"},
      {"logo.svg", "image/svg+xml"},
      {"notes.txt", "text/plain"},
      // Unknown, differently cased, empty and compound endings fall back to HTML.
      {"app.JS", "text/html"},
      {"logo.SVG", "text/html"},
      {"image.png", "text/html"},
      {"archive.tar.gz", "text/html"},
      {"trailing.", "text/html"},
      {"index", "text/html"},
      {"", "text/html"},
      // With no dot the whole path is the ending; with one, only what follows the last.
      {"txt", "text/plain"},
      {"css", "text/css"},
      {"dir.d/js", "text/html"},
      {"a.b/c.js", "text/javascript"},
  };
  // Each path is printed with its failure.
  for (const auto& [path, type] : cases) EXPECT_EQ(media_type_from_path(path), type) << path;
}

// One sniffing case; in the near-miss test the type field is unused.
struct SniffCase {
  const char* name;
  Bytes content;
  std::string_view type;
};

TEST(SniffMediaType, RecognisesBinarySignatures) {
  const std::string docx_rels = "<Relationships/>";
  // Rows named "X before Y" need the more specific check to win: a TIFF header with "CR" at 8 is
  // Canon raw, an Ogg page whose packet is "OpusHead" is Opus, "#!AMR" beats the shell rule and an
  // ar archive whose first member is debian-binary is a Debian package; the same four leading
  // bytes split into Java class and Mach-O universal by the 32-bit value that follows (0x34 versus
  // 2), and ZIP content is told apart by the names of its first entries and, for "mimetype", by
  // that entry's stored text.
  const SniffCase cases[] = {
      {"wasm", bytes("\0asm\1\0\0\0"sv), "application/wasm"},
      {"elf",
       bytes("\x7F"
             "ELF\2\1\1\0"sv),
       "application/x-executable"},
      {"pe", bytes("MZ\x90\0\3\0"sv), "application/vnd.microsoft.portable-executable"},
      {"java class", bytes("\xCA\xFE\xBA\xBE\0\0\0\x34"sv), "application/java-vm"},
      {"mach-o universal", bytes("\xCA\xFE\xBA\xBE\0\0\0\x02"sv), "application/x-mach-binary"},
      {"mach-o 64", bytes("\xCF\xFA\xED\xFE\x07\0\0\x01"sv), "application/x-mach-binary"},
      {"dex", bytes("dex\n035\0"sv), "application/vnd.android.dex"},
      {"der certificate", bytes("\x30\x82\x03\x0A\x30\x82\x01\xF2"sv), "application/x-x509-ca-cert"},
      {"sqlite", bytes("SQLite format 3\0\x10\0"sv), "application/vnd.sqlite3"},
      {"iso 9660", placed(0x8001, "CD001"), "application/x-iso9660-image"},
      {"apple disk image", placed(512, "koly", 1024), "application/x-apple-diskimage"},
      {"epub", zip({{"mimetype", "application/epub+zip"}, {"META-INF/container.xml", "<container/>"}}),
       "application/epub+zip"},
      {"mobi", placed(60, "BOOKMOBI", 80), "application/x-mobipocket-ebook"},
      {"pdf", bytes("%PDF-1.7\n"), "application/pdf"},
      {"png", bytes("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"sv), "image/png"},
      {"jpeg", bytes("\xFF\xD8\xFF\xE0\0\x10JFIF"sv), "image/jpeg"},
      {"gif", bytes("GIF89a\x01\0"sv), "image/gif"},
      {"webp", bytes("RIFF\x24\0\0\0WEBPVP8 "sv), "image/webp"},
      {"bmp", bytes("BM\x36\x10\0\0\0\0\0\0\x36\0\0\0"sv), "image/bmp"},
      {"ico", bytes("\0\0\1\0\1\0\x10\x10"sv), "image/vnd.microsoft.icon"},
      {"tiff little-endian", bytes("II*\0\x08\0\0\0"sv), "image/tiff"},
      {"tiff big-endian", bytes("MM\0*\0\0\0\x08"sv), "image/tiff"},
      {"canon raw before tiff", bytes("II*\0\x10\0\0\0CR\2\0"sv), "image/x-canon-cr2"},
      {"avif",
       bytes("\0\0\0\x20"
             "ftypavif\0\0\0\0"sv),
       "image/avif"},
      {"heic",
       bytes("\0\0\0\x18"
             "ftypheic\0\0\0\0"sv),
       "image/heic"},
      {"photoshop", bytes("8BPS\0\1"sv), "image/vnd.adobe.photoshop"},
      {"mp4",
       bytes("\0\0\0\x18"
             "ftypisom\0\0\2\0"sv),
       "video/mp4"},
      {"quicktime",
       bytes("\0\0\0\x14"
             "ftypqt  \0\0\0\0"sv),
       "video/quicktime"},
      {"m4a",
       bytes("\0\0\0\x20"
             "ftypM4A \0\0\0\0"sv),
       "audio/mp4"},
      {"3gp",
       bytes("\0\0\0\x14"
             "ftyp3gp5\0\0\0\0"sv),
       "video/3gpp"},
      {"webm", bytes("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\xF7\x81\x01\x42\x82\x84webm"sv), "video/webm"},
      {"matroska", bytes("\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x88matroska"sv), "video/x-matroska"},
      {"avi",
       bytes("RIFF\x24\0\0\0"
             "AVI LIST"sv),
       "video/x-msvideo"},
      {"asf", bytes("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9"sv), "video/x-ms-asf"},
      {"flv", bytes("FLV\x01\x05"sv), "video/x-flv"},
      {"mpeg", bytes("\0\0\1\xBA\x44"sv), "video/mpeg"},
      {"mp3 with tag", bytes("ID3\4\0\0"sv), "audio/mpeg"},
      {"mp3 frame", bytes("\xFF\xFB\x90\x64"sv), "audio/mpeg"},
      {"aac", bytes("\xFF\xF1\x50\x80"sv), "audio/aac"},
      {"flac", bytes("fLaC\0\0\0\x22"sv), "audio/x-flac"},
      {"wav", bytes("RIFF\x24\0\0\0WAVEfmt "sv), "audio/x-wav"},
      {"aiff",
       bytes("FORM\0\0\0\x24"
             "AIFFCOMM"sv),
       "audio/x-aiff"},
      {"opus before ogg", ogg_opus_page(), "audio/opus"},
      {"ogg", bytes("OggS\0\2\0\0"sv), "audio/ogg"},
      {"midi", bytes("MThd\0\0\0\x06\0\1"sv), "audio/midi"},
      {"amr before shell script", bytes("#!AMR\n"), "audio/amr"},
      {"woff", bytes("wOFF\0\1\0\0"sv), "font/woff"},
      {"woff2", bytes("wOF2\0\1\0\0"sv), "font/woff2"},
      {"ttf", bytes("\0\1\0\0\0\x10\0\x80"sv), "font/ttf"},
      {"otf", bytes("OTTO\0\x0A\0\x80"sv), "font/otf"},
      {"eot", eot_header(), "application/vnd.ms-fontobject"},
      {"docx", zip({{"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", docx_rels}, {"word/document.xml", "<w/>"}}),
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"docx with data descriptors",
       zip({{"[Content_Types].xml", "<Types/>", true}, {"word/document.xml", "<w/>", true}}),
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xlsx", zip({{"[Content_Types].xml", "<Types/>"}, {"xl/workbook.xml", "<x/>"}}),
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"pptx", zip({{"[Content_Types].xml", "<Types/>"}, {"ppt/presentation.xml", "<p/>"}}),
       "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"odt", zip({{"mimetype", "application/vnd.oasis.opendocument.text"}}),
       "application/vnd.oasis.opendocument.text"},
      {"ole storage", bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0"sv), "application/x-ole-storage"},
      {"jar", zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}}), "application/java-archive"},
      {"apk", zip({{"AndroidManifest.xml", "\3\0\x08\0"}, {"classes.dex", "dex\n035"}}),
       "application/vnd.android.package-archive"},
      {"zip", zip({{"readme.txt", "hello"}}), "application/zip"},
      {"empty zip", placed(0, "PK\x05\x06", 22), "application/zip"},
      {"rar", bytes("Rar!\x1A\x07\x01\0"sv), "application/vnd.rar"},
      {"7z", bytes("7z\xBC\xAF\x27\x1C\0\x04"sv), "application/x-7z-compressed"},
      {"gzip", bytes("\x1F\x8B\x08\0\0\0\0\0"sv), "application/gzip"},
      {"bzip2", bytes("BZh91AY&SY"), "application/x-bzip2"},
      {"xz",
       bytes("\xFD"
             "7zXZ\0\0\x04"sv),
       "application/x-xz"},
      {"zstd", bytes("\x28\xB5\x2F\xFD\x24\x05"sv), "application/zstd"},
      {"lz4", bytes("\x04\x22\x4D\x18\x64\x40"sv), "application/x-lz4"},
      {"tar",
       placed(257,
              "ustar\0"
              "00"sv,
              512),
       "application/x-tar"},
      {"gnu tar", placed(257, "ustar  \0"sv, 512), "application/x-tar"},
      {"debian package before ar", bytes("!<arch>\ndebian-binary   "), "application/vnd.debian.binary-package"},
      {"ar", bytes("!<arch>\nlibfoo.o/       "), "application/x-unix-archive"},
      {"rpm", bytes("\xED\xAB\xEE\xDB\3\0"sv), "application/x-rpm"},
      {"cab", bytes("MSCF\0\0\0\0\x10\0"sv), "application/vnd.ms-cab-compressed"},
      {"cpio", bytes("070701000000"), "application/x-cpio"},
  };
  for (const SniffCase& c : cases) {
    // The result must be present and equal to the row's type; a nullopt fails the row.
    EXPECT_EQ(sniff_media_type(c.content), std::optional<std::string_view>(c.type)) << c.name;
  }
}

TEST(SniffMediaType, NearMissesAndPlainTextAreNotRecognised) {
  // Each must give nullopt: empty input, plain style and script text, text that merely starts with
  // a known prefix such as "BM" or "OTTO", a cut-off JPEG, an unknown ZIP pair, ftyp brand or RIFF
  // form, a tar magic at 256 instead of 257, and GIF88a.
  const SniffCase cases[] = {
      {"empty", {}, ""},
      {"style sheet", bytes("/* look */\n:root { --bg: #fff; }\n"), ""},
      {"script", bytes("// module\nimport { x } from \"./api.js\";\n"), ""},
      {"text that begins with BM", bytes("BMW and other cars\n"), ""},
      {"text that begins with OTTO", bytes("OTTO was here\n"), ""},
      {"jpeg cut short", bytes("\xFF\xD8"), ""},
      {"zip with an unknown pair", bytes("PK\x03\x03rest"), ""},
      {"unknown ftyp brand",
       bytes("\0\0\0\x18"
             "ftypzzzz\0\0\0\0"sv),
       ""},
      {"unknown RIFF form", bytes("RIFF\x24\0\0\0XXXX"sv), ""},
      {"tar magic one byte early", placed(256, "ustar\0"sv, 512), ""},
      {"GIF of an unknown year", bytes("GIF88a"), ""},
  };
  for (const SniffCase& c : cases) EXPECT_EQ(sniff_media_type(c.content), std::nullopt) << c.name;
}

TEST(SniffMediaType, AppliesTheHtmlXmlAndShellRulesExactly) {
  // HTML needs a case-insensitive tag prefix after optional leading space, tab, CR, LF or FF,
  // followed by a space or ">"; "<!--" follows the same rule, so "<!-->" passes and "<!---->"
  // fails. XML accepts "<?xml" in any case with UTF-8 byte-order marks mixed into the leading
  // space, which HTML does not. The shell rule needs "#!" at the very first byte plus at least one
  // more byte.
  const std::pair<std::string, std::optional<std::string_view>> cases[] = {
      {"<!DOCTYPE html>\n<html>", "text/html"},
      {" \t\r\n\f<!doctype HTML >", "text/html"},
      {"<html lang=\"en\">", "text/html"},
      {"<HtMl>", "text/html"},
      {"<head>", "text/html"},
      {"<script src=x>", "text/html"},
      {"<iframe>", "text/html"},
      {"<h1>", "text/html"},
      {"<div class=a>", "text/html"},
      {"<font>", "text/html"},
      {"<table>", "text/html"},
      {"<a href=x>", "text/html"},
      {"<style>", "text/html"},
      {"<title>", "text/html"},
      {"<b>", "text/html"},
      {"<body>", "text/html"},
      {"<br>", "text/html"},
      {"<p>", "text/html"},
      {"<!-- note -->", "text/html"},
      {"<!-->", "text/html"},
      // The byte after the prefix must be a space or ">", and it must be there.
      {"<html", std::nullopt},
      {"<html\n>", std::nullopt},
      {"<html\t>", std::nullopt},
      {"<pre>", std::nullopt},
      {"<h2>", std::nullopt},
      {"<bdi>", std::nullopt},
      {"<!---->", std::nullopt},
      // Only the five leading white-space bytes are skipped.
      {"\v<html>", std::nullopt},
      {"x<html>", std::nullopt},
      {"\xEF\xBB\xBF<html>", std::nullopt},
      {"<?xml version=\"1.0\"?>", "text/xml"},
      {"\n  <?XML ?>", "text/xml"},
      {"\xEF\xBB\xBF<?xml", "text/xml"},
      {" \xEF\xBB\xBF \xEF\xBB\xBF<?xMl", "text/xml"},
      {"<?xm", std::nullopt},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\">", std::nullopt},
      {"#!/bin/sh\n", "text/x-shellscript"},
      {"#!x", "text/x-shellscript"},
      {"#!", std::nullopt},
      {" #!/bin/sh", std::nullopt},
  };
  // Each text is printed with its failure, so the row that broke shows directly.
  for (const auto& [text, type] : cases) EXPECT_EQ(sniff_media_type(bytes(text)), type) << text;
}

TEST(MediaTypeFor, PrefersTheSniffedTypeExceptForSvgAndUnrecognisedContent) {
  const Bytes html = bytes("<!DOCTYPE html>\n<html></html>\n");
  const Bytes png = bytes("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"sv);
  const Bytes script = bytes("export const x = 1;\n");
  const Bytes xml = bytes("<?xml version=\"1.0\"?><svg/>");
  struct Case {
    std::string path;
    const Bytes* content;
    std::string_view type;
  };
  // A sniffed type is used when there is one, except that a lower-case .svg ending always wins;
  // with nothing sniffed, the path's type is used. So logo.SVG with XML gives text/xml,
  // picture.bin with PNG gives image/png, and notes.txt with script text gives text/plain.
  const Case cases[] = {
      {"index", &html, "text/html"},          {"missing.css", &html, "text/html"},
      {"app.js", &script, "text/javascript"}, {"missing.svg", &html, "image/svg+xml"},
      {"logo.svg", &xml, "image/svg+xml"},    {"logo.SVG", &xml, "text/xml"},
      {"picture.bin", &png, "image/png"},     {"picture.svg", &png, "image/svg+xml"},
      {"notes.txt", &script, "text/plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(media_type_for(c.path, *c.content), c.type) << c.path;
  // Empty content sniffs to nothing, so the .css ending decides.
  EXPECT_EQ(media_type_for("styles.css", {}), "text/css");
}

}  // namespace
}  // namespace zephrune::assets
