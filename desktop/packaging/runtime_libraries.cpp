// Never run: the libraries that the host opens at run time, linked, for the package's dependencies.
#include "platform/linux/webkit_loader.h"
#include "updater/libraries.h"

namespace {

using Function = void (*)();

#define ZEPHRUNE_WEBKIT_ADDRESS(name) reinterpret_cast<Function>(&::name),
#define ZEPHRUNE_LIBRARY_ADDRESS(member, function) reinterpret_cast<Function>(&::function),
// Every function that the host takes from WebKit (and the libraries it brings), libcurl and
// libzip, kept (used) so that the linker records each library they resolve to: dpkg-shlibdeps
// then reads the package's dependencies on them from this program as from a linked one.
[[gnu::used]] const Function kWebKitFunctions[] = {ZEPHRUNE_WEBKIT_FUNCTIONS(ZEPHRUNE_WEBKIT_ADDRESS)};
[[gnu::used]] const Function kCurlFunctions[] = {ZEPHRUNE_CURL_FUNCTIONS(ZEPHRUNE_LIBRARY_ADDRESS)};
[[gnu::used]] const Function kZipFunctions[] = {ZEPHRUNE_ZIP_FUNCTIONS(ZEPHRUNE_LIBRARY_ADDRESS)};
#undef ZEPHRUNE_WEBKIT_ADDRESS
#undef ZEPHRUNE_LIBRARY_ADDRESS

}  // namespace

int main() { return 0; }
