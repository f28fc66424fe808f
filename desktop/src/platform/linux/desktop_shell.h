// The desktop's default handlers through GIO, and the file manager through its D-Bus interface.
#pragma once

#include <memory>

#include "platform/shell.h"

namespace zephrune::platform::gtk {

std::shared_ptr<Shell> make_desktop_shell();

}  // namespace zephrune::platform::gtk
