// libcurl and libzip, opened the first time an update check or an installation needs them.
// Linked at start, they and what they bring (some thirty libraries: TLS, Kerberos, LDAP, SSH,
// compression) were mapped and relocated before the window could open, and every symbol the
// webview library looked up while it loaded searched them too.
#pragma once

#include <curl/curl.h>
#include <zip.h>

#include "util/result.h"

namespace zephrune::updater {

// Every libcurl and libzip function the updater calls, as (member, function). The types come
// from the installed headers; the addresses from the library opened at run time.
#define ZEPHRUNE_CURL_FUNCTIONS(X)     \
  X(global_init, curl_global_init)     \
  X(easy_init, curl_easy_init)         \
  X(easy_setopt, curl_easy_setopt)     \
  X(easy_perform, curl_easy_perform)   \
  X(easy_getinfo, curl_easy_getinfo)   \
  X(easy_strerror, curl_easy_strerror) \
  X(easy_cleanup, curl_easy_cleanup)   \
  X(slist_append, curl_slist_append)   \
  X(slist_free_all, curl_slist_free_all)

#define ZEPHRUNE_ZIP_FUNCTIONS(X)                                   \
  X(error_init, zip_error_init)                                     \
  X(error_fini, zip_error_fini)                                     \
  X(error_strerror, zip_error_strerror)                             \
  X(error_code_zip, zip_error_code_zip)                             \
  X(source_buffer_create, zip_source_buffer_create)                 \
  X(source_free, zip_source_free)                                   \
  X(open_from_source, zip_open_from_source)                         \
  X(discard, zip_discard)                                           \
  X(get_error, zip_get_error)                                       \
  X(get_num_entries, zip_get_num_entries)                           \
  X(get_name, zip_get_name)                                         \
  X(file_get_external_attributes, zip_file_get_external_attributes) \
  X(fopen_index, zip_fopen_index)                                   \
  X(fread, zip_fread)                                               \
  X(file_get_error, zip_file_get_error)                             \
  X(fclose, zip_fclose)

#define ZEPHRUNE_LIBRARY_MEMBER(member, function) decltype(&::function) member = nullptr;

struct CurlApi {
  ZEPHRUNE_CURL_FUNCTIONS(ZEPHRUNE_LIBRARY_MEMBER)
};

struct ZipApi {
  ZEPHRUNE_ZIP_FUNCTIONS(ZEPHRUNE_LIBRARY_MEMBER)
};

#undef ZEPHRUNE_LIBRARY_MEMBER

/// Opens libcurl once (later calls, from any thread, answer the first outcome) and runs its
/// global set-up; the failure text names the library and what the loader said.
const Result<const CurlApi*>& load_curl();

/// Opens libzip once; as load_curl().
const Result<const ZipApi*>& load_zip();

}  // namespace zephrune::updater
