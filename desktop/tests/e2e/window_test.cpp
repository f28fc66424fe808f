// The real window under Xvfb.
#include <gtest/gtest.h>
