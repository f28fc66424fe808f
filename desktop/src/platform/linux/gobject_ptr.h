// The old name of the GObject owner, kept until the event loop's file is split.
#pragma once

#include "platform/linux/glib_ptr.h"

namespace zephrune::platform::gtk {

template <class T>
using GObjectPtr = GRefPtr<T>;

}  // namespace zephrune::platform::gtk
