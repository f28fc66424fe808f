// One asset request: key, lookup, decompression and sniffing.
#include <benchmark/benchmark.h>
