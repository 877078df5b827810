// SPDX-License-Identifier: MIT
// A file of AVX2 kernels that reaches the text streams: it must not compile.
#include "textstream.h"
