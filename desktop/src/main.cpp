// Start-up only: the main routine with the product's page.
#include "assets/asset_table.h"
#include "program.h"
#include "util/fatal.h"

int main(int argc, char** argv) {
  zephrune::util::install_stack_overflow_handler();
  zephrune::program_main(argc, argv, zephrune::assets::kAssetTable);
}
