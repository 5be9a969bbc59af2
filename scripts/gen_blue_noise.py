#!/usr/bin/env python3
"""Writes engine/src/dither/blue_noise_table.cpp: a 64 x 64 blue-noise threshold table.

Void-and-cluster ranking on a torus with a Gaussian energy (sigma 1.5); rank r becomes the value
r // 16, so each value 0 to 255 occurs exactly 16 times. Deterministic (fixed seed).
Run from the repository root: python3 scripts/gen_blue_noise.py
"""
import math
import random

N = 64
SIGMA = 1.5
RADIUS = 7
random.seed(20240611)

KERNEL = [(dy, dx, math.exp(-(dx * dx + dy * dy) / (2 * SIGMA * SIGMA)))
          for dy in range(-RADIUS, RADIUS + 1) for dx in range(-RADIUS, RADIUS + 1)]


def splat(energy, y, x, sign):
    for dy, dx, w in KERNEL:
        energy[((y + dy) % N) * N + (x + dx) % N] += sign * w


def energy_of(pattern):
    energy = [0.0] * (N * N)
    for i, bit in enumerate(pattern):
        if bit:
            splat(energy, i // N, i % N, 1)
    return energy


def extreme(energy, pattern, want, pick_max):
    best = None
    best_i = -1
    for i in range(N * N):
        if pattern[i] != want:
            continue
        e = energy[i]
        if best is None or (e > best if pick_max else e < best):
            best, best_i = e, i
    return best_i


def initial_pattern():
    pattern = [0] * (N * N)
    for i in random.sample(range(N * N), N * N // 10):
        pattern[i] = 1
    energy = energy_of(pattern)
    while True:
        cluster = extreme(energy, pattern, 1, True)
        pattern[cluster] = 0
        splat(energy, cluster // N, cluster % N, -1)
        void = extreme(energy, pattern, 0, False)
        pattern[void] = 1
        splat(energy, void // N, void % N, 1)
        if void == cluster:
            return pattern


def ranks():
    start = initial_pattern()
    ones = sum(start)
    rank = [0] * (N * N)
    pattern = list(start)
    energy = energy_of(pattern)
    for r in range(ones - 1, -1, -1):
        cluster = extreme(energy, pattern, 1, True)
        pattern[cluster] = 0
        splat(energy, cluster // N, cluster % N, -1)
        rank[cluster] = r
    pattern = list(start)
    energy = energy_of(pattern)
    for r in range(ones, N * N // 2):
        void = extreme(energy, pattern, 0, False)
        pattern[void] = 1
        splat(energy, void // N, void % N, 1)
        rank[void] = r
    # Second half: the zeros are now the minority; rank the tightest cluster of zeros first.
    zero_energy = energy_of([1 - bit for bit in pattern])
    for r in range(N * N // 2, N * N):
        cluster = extreme(zero_energy, pattern, 0, True)
        pattern[cluster] = 1
        splat(zero_energy, cluster // N, cluster % N, -1)
        rank[cluster] = r
    return rank


def main():
    values = [r // 16 for r in ranks()]
    lines = ["// The 64 x 64 blue-noise threshold table (written by scripts/gen_blue_noise.py).",
             '#include "dither/blue_noise.h"', "", "namespace zt::dither {", "",
             "// Two lines of 32 values per row; kept as written.", "// clang-format off",
             "const uint8_t kBlueNoise[64][64] = {"]
    for y in range(N):
        row = values[y * N:(y + 1) * N]
        lines.append("    {" + ", ".join(str(v) for v in row[:32]) + ",")
        lines.append("     " + ", ".join(str(v) for v in row[32:]) + "},")
    lines += ["};", "// clang-format on", "", "}  // namespace zt::dither", ""]
    with open("engine/src/dither/blue_noise_table.cpp", "w") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
