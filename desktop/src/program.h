// The main routine, shared by the product and the end-to-end fixture build.
#pragma once

#include <functional>

#include "app/application.h"
#include "assets/asset_table.h"

namespace zephrune {

/// Lets a build add to the builder before the application is built.
using BuilderHook = std::function<void(app::AppBuilder&)>;

/// Builder, plug-ins, context creation thread, build and run; ends the process.
[[noreturn]] void program_main(int argc, char** argv, const assets::AssetTable& assets, const BuilderHook& hook = {});

}  // namespace zephrune
