// The main routine, shared by the product and the end-to-end fixture build.
#pragma once

#include <functional>

#include "app/application.h"
#include "assets/asset_table.h"

namespace zephrune {

/// What a build other than the product's may change before the application is built.
struct ProgramHooks {
  std::function<void(app::AppBuilder&)> builder;
  std::function<void(app::ApplicationContext&)> context;
};

/// Builder, plug-ins, context creation thread, build and run; ends the process.
[[noreturn]] void program_main(int argc, char** argv, const assets::AssetTable& assets, const ProgramHooks& hooks = {});

}  // namespace zephrune
