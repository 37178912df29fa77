// The program from start-up to its end; never returns.
#pragma once

[[noreturn]] void PlayerMain();
