// Start-up only: the main routine with the product's page.
#include "app/fatal.h"
#include "assets/asset_table.h"
#include "program.h"

int main(int argc, char** argv) {
  zephrune::app::install_stack_overflow_handler();
  zephrune::program_main(argc, argv, zephrune::assets::kAssetTable);
}
