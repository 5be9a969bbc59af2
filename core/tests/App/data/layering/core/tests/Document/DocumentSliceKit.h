// A kit of core/'s tests, which no layer may include.
#pragma once
