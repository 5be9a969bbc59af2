// core/'s tests, which link the library: no layer may include them.
#pragma once
