#!/usr/bin/python3
"""Decoding a 256 x 256 .daw frame against PyWavelets' inverse transform of the same frame.

Runs bench_wavelet (the decode of one frame: three LZO streams, three inverse transforms, the
conversion; and the inverse transforms alone), takes the frame's coefficients it writes out,
and times PyWavelets (Debian's python3-pywt) running the same inverse transform on them: the
D4 filter is its "db2", mode "periodization", one multilevel reconstruction along the rows
and one along the columns per channel, as the decoder does. Both results are compared, then
the figures are printed side by side with their ratio. Goal: the whole decode takes at most
half the time of PyWavelets' inverse transform alone.

usage: bench/wavelet_vs_pywt.py [BENCH_WAVELET]   (default build/bin/bench_wavelet)

How the two number their coefficients: the decoder's D4 step is PyWavelets' single-level
periodized step with its output turned one place on (out = roll(idwt(s, d), 1)). Over the
levels that comes down to handing PyWavelets the detail band of each level j >= 2 turned back
by r = 2^(j-1) - 1 places and turning its result on by 2^(J-1) - 1, J levels in all. The
coefficients are arranged that way once, before timing; the final turn is a relabelling and is
left out of the timed part (it is applied for the comparison).
"""
import json
import os
import subprocess
import sys
import tempfile
import timeit

import numpy as np
import pywt

SIDE = 256
CHANNELS = 3


def bench_path():
    if len(sys.argv) > 1:
        return sys.argv[1]
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.join(here, "..", "build", "bin", "bench_wavelet")


def band_edges(length):
    """The decoder's bands of one line: [0, 2), [2, 4), [4, 8), ..., [L/2, L)."""
    edges = [0, 2]
    while edges[-1] < length:
        edges.append(edges[-1] * 2)
    return edges


def arrange(coefficients, axis):
    """Turns the detail bands of levels 2 .. J back along axis, as PyWavelets counts them."""
    out = coefficients.copy()
    edges = band_edges(coefficients.shape[axis])
    turn = 1
    for level in range(2, len(edges) - 1):
        lo, hi = edges[level], edges[level + 1]
        index = [slice(None)] * out.ndim
        index[axis] = slice(lo, hi)
        out[tuple(index)] = np.roll(out[tuple(index)], -turn, axis=axis)
        turn = 2 * turn + 1
    return out, turn


def split(array, axis):
    edges = band_edges(array.shape[axis])
    parts = []
    for lo, hi in zip(edges[:-1], edges[1:]):
        index = [slice(None)] * array.ndim
        index[axis] = slice(lo, hi)
        parts.append(array[tuple(index)])
    return parts


def pywt_inverse(channels):
    """The timed part: per channel, rows then columns (the raster's rows are axis 0)."""
    out = []
    for c in channels:
        rows = pywt.waverec(split(c, 1), "db2", mode="periodization", axis=1)
        out.append(pywt.waverec(split(rows, 0), "db2", mode="periodization", axis=0))
    return out


def main():
    binary = bench_path()
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, ZEPH_WAVELET_DUMP=folder)
        run = subprocess.run(
            [binary, "--benchmark_filter=BM_WaveletDecodeFrame256|BM_WaveletInverseTransform256",
             "--benchmark_format=json", "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
            env=env, check=True, capture_output=True, text=True)
        report = json.loads(run.stdout)
        coefficients = np.fromfile(os.path.join(folder, "coefficients.f32"), dtype="<f4")
        samples = np.fromfile(os.path.join(folder, "samples.f32"), dtype="<f4")

    figures = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
            figures[b["run_name"]] = b["real_time"] * scale

    coefficients = coefficients.reshape(CHANNELS, SIDE, SIDE)
    samples = samples.reshape(CHANNELS, SIDE, SIDE)
    arranged = []
    for c in coefficients.astype(np.float32):
        c, turn = arrange(c, 1)
        c, _ = arrange(c, 0)
        arranged.append(np.ascontiguousarray(c))

    result = pywt_inverse(arranged)
    difference = max(float(np.max(np.abs(np.roll(np.roll(r, turn, axis=1), turn, axis=0) - s)))
                     for r, s in zip(result, samples))
    largest = float(np.max(np.abs(samples)))

    timer = timeit.Timer(lambda: pywt_inverse(arranged))
    loops, _ = timer.autorange()
    pywt_us = min(timer.repeat(repeat=5, number=loops)) / loops * 1e6

    decode_us = figures["BM_WaveletDecodeFrame256"]
    inverse_us = figures["BM_WaveletInverseTransform256"]
    print(f"frame 256 x 256, 3 channels; PyWavelets {pywt.__version__}, numpy {np.__version__}")
    print(f"same result: largest difference {difference:.3g} on samples up to {largest:.4g}")
    print(f"{'':38s}{'zephkit':>12s}{'PyWavelets':>14s}{'ratio':>9s}")
    print(f"{'inverse transforms only (us)':38s}{inverse_us:12.1f}{pywt_us:14.1f}{inverse_us / pywt_us:9.3f}")
    print(f"{'whole decode vs its transforms (us)':38s}{decode_us:12.1f}{pywt_us:14.1f}{decode_us / pywt_us:9.3f}")
    goal = decode_us <= 0.5 * pywt_us
    print(f"goal (decode <= 0.5 x PyWavelets' inverse transform): {'met' if goal else 'NOT met'}")
    return 0 if difference <= 1e-3 * max(largest, 1.0) else 1


if __name__ == "__main__":
    sys.exit(main())
