#pragma once

/// Marks what the kernel library exports; everything else in it stays hidden.
#define QUOR_KERNEL_API [[gnu::visibility("default")]]
