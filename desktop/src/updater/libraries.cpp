// Run-time opening of libcurl and libzip.
#include "updater/libraries.h"

#include <dlfcn.h>

#include <string>

namespace zephrune::updater {

namespace {

// Opens `soname` and fills `api` from `lookup`, or answers why it cannot.
template <class Api, class Lookup>
Result<const Api*> open_library(const char* soname, Api& api, Lookup lookup) {
  // Local: the library's symbols stay out of the program's global scope.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return Error{std::string("failed to load ") + soname + ": " + (reason != nullptr ? reason : "not found")};
  }
  std::string missing;
  lookup(api, [&](const char* name) {
    void* address = dlsym(handle, name);
    if (address == nullptr && missing.empty()) missing = name;
    return address;
  });
  if (!missing.empty()) return Error{std::string("failed to load ") + soname + ": no function " + missing};
  // Never closed: the functions are used until the process ends.
  return &api;
}

// Fills a table's member from the library's function of the same name.
#define ZEPHRUNE_LOOKUP(member, function) table.member = reinterpret_cast<decltype(table.member)>(symbol(#function));

}  // namespace

const Result<const CurlApi*>& load_curl() {
  static CurlApi api;
  static const Result<const CurlApi*> loaded = [] {
    Result<const CurlApi*> opened = open_library(
        ZEPHRUNE_CURL_LIBRARY, api, [](CurlApi& table, auto symbol) { ZEPHRUNE_CURL_FUNCTIONS(ZEPHRUNE_LOOKUP) });
    if (opened) {
      if (const CURLcode code = (*opened)->global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
        return Result<const CurlApi*>(
            Error{std::string("failed to initialise " ZEPHRUNE_CURL_LIBRARY ": ") + (*opened)->easy_strerror(code)});
      }
    }
    return opened;
  }();
  return loaded;
}

const Result<const ZipApi*>& load_zip() {
  static ZipApi api;
  static const Result<const ZipApi*> loaded = open_library(
      ZEPHRUNE_ZIP_LIBRARY, api, [](ZipApi& table, auto symbol) { ZEPHRUNE_ZIP_FUNCTIONS(ZEPHRUNE_LOOKUP) });
  return loaded;
}

#undef ZEPHRUNE_LOOKUP

}  // namespace zephrune::updater
