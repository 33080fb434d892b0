#!/usr/bin/python3
"""Writes tiny stand-in ONNX models with the tensor layouts of the library's neural algorithms.

The real models are not shipped; these stand-ins pass spectra through (or change them in simple,
predictable ways) so that every path of the algorithms can run and be checked.
Usage: make_models.py <output folder>
"""
import os
import sys

import numpy as np
from onnx import TensorProto, checker, helper, numpy_helper


def value(name, n):
    return helper.make_tensor_value_info(name, TensorProto.FLOAT, [1, n])


def const(name, array, dtype=np.float32):
    return numpy_helper.from_array(np.asarray(array, dtype=dtype), name)


def save(path, nodes, inputs, outputs, inits):
    graph = helper.make_graph(nodes, os.path.basename(path), inputs, outputs, inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    model.ir_version = 7
    checker.check_model(model)
    with open(path, "wb") as f:
        f.write(model.SerializeToString())


def keep_first(name, extra, n, out, tag):
    """out = first n values of concat(name, *extra): OpenCV refuses models with unused inputs."""
    return [
        helper.make_node("Concat", [name] + extra, [tag + "_cat"], axis=1),
        helper.make_node("Slice", [tag + "_cat", tag + "_s", tag + "_e", tag + "_a"], [out]),
    ], [const(tag + "_s", [0], np.int64), const(tag + "_e", [n], np.int64), const(tag + "_a", [1], np.int64)]


def states(prefix, sizes, scale):
    """Inputs, outputs, nodes and constants for recurrent states: next state = state * scale."""
    ins, outs, nodes, inits = [], [], [], [const(prefix + "_scale", [scale])]
    for i, n in enumerate(sizes):
        ins.append(value("%s%d" % (prefix, i), n))
        outs.append(value("%s%d_next" % (prefix, i), n))
        nodes.append(helper.make_node("Mul", ["%s%d" % (prefix, i), prefix + "_scale"], ["%s%d_next" % (prefix, i)]))
    return ins, outs, nodes, inits


def df_model(path, gain, bands=4, df_bins=8, state_size=4, hop=480, frames=3):
    slots = hop + 1
    ins = [value("spec", 2 * frames * slots), value("erb", frames * bands), value("dfb", 2 * frames * df_bins)]
    s_in, s_out, s_nodes, s_inits = states("h", [state_size] * 7, 0.5)
    inits = s_inits + [
        const("shape4", [1, frames, slots, 2], np.int64),
        const("shape2", [1, slots], np.int64),
        const("newest_start", [frames - 1, 0, 0], np.int64),
        const("newest_end", [frames, slots, 1], np.int64),
        const("im_start", [frames - 1, 0, 1], np.int64),
        const("im_end", [frames, slots, 2], np.int64),
        const("axes", [1, 2, 3], np.int64),
        const("gain", [gain]),
    ]
    nodes = [
        helper.make_node("Reshape", ["spec", "shape4"], ["spec4"]),
        helper.make_node("Slice", ["spec4", "newest_start", "newest_end", "axes"], ["re4"]),
        helper.make_node("Slice", ["spec4", "im_start", "im_end", "axes"], ["im4"]),
        helper.make_node("Reshape", ["re4", "shape2"], ["re2"]),
        helper.make_node("Reshape", ["im4", "shape2"], ["im2"]),
    ]
    keep_nodes, keep_inits = keep_first("re2", ["erb", "dfb"], slots, "re_all", "keep")
    nodes += keep_nodes + [
        helper.make_node("Mul", ["re_all", "gain"], ["out_re"]),
        helper.make_node("Mul", ["im2", "gain"], ["out_im"]),
    ] + s_nodes
    inits += keep_inits
    save(path, nodes, ins + s_in, [value("out_re", slots), value("out_im", slots)] + s_out, inits)


def trunet_model(path, half=256, nf=6, nt=5):
    ins = [value("mag", half), value("real", half), value("imag", half), value("h0_f", nf), value("h0_t", nt)]
    inits = [const("one", [1.0]), const("half", [0.5])]
    keep_nodes, inits2 = keep_first("mag", ["real", "imag"], half, "mag_kept", "keep")
    inits += inits2
    nodes = keep_nodes + [
        helper.make_node("Mul", ["mag_kept", "one"], ["mag_out"]),
        helper.make_node("Mul", ["h0_f", "half"], ["h0_f_next"]),
        helper.make_node("Mul", ["h0_t", "half"], ["h0_t_next"]),
    ]
    save(path, nodes, ins, [value("mag_out", half), value("h0_f_next", nf), value("h0_t_next", nt)], inits)


def aec_model(path, bins=481, h0=8, cancel=False):
    g = bins
    ins = [value("lpb_mag", g), value("state", h0), value("mic_mag", g), value("mic_spec", 2 * g)]
    inits = [const("half", [0.5]), const("eps", [1e-6]), const("one", [1.0]),
             const("shape3", [1, g, 1], np.int64), const("shape2", [1, 2 * g], np.int64)]
    nodes = [helper.make_node("Mul", ["state", "half"], ["state_next"])]
    if cancel:
        # Spectral subtraction of the loudspeaker magnitude: gain = relu(mic - lpb) / (mic + eps).
        nodes += [
            helper.make_node("Sub", ["mic_mag", "lpb_mag"], ["diff"]),
            helper.make_node("Relu", ["diff"], ["rdiff"]),
            helper.make_node("Add", ["mic_mag", "eps"], ["denom"]),
            helper.make_node("Div", ["rdiff", "denom"], ["gain"]),
            helper.make_node("Reshape", ["gain", "shape3"], ["gain3"]),
            helper.make_node("Concat", ["gain3", "gain3"], ["gain_pairs"], axis=2),
            helper.make_node("Reshape", ["gain_pairs", "shape2"], ["gain2"]),
            helper.make_node("Mul", ["mic_spec", "gain2"], ["spec_out"]),
        ]
    else:
        keep_nodes, keep_inits = keep_first("mic_spec", ["lpb_mag", "mic_mag"], 2 * g, "spec_kept", "keep")
        nodes += keep_nodes + [helper.make_node("Mul", ["spec_kept", "one"], ["spec_out"])]
        inits += keep_inits
    save(path, nodes, ins, [value("spec_out", 2 * g), value("state_next", h0)], inits)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    df_model(os.path.join(out, "df.onnx"), 1.0)
    df_model(os.path.join(out, "df_mute.onnx"), 0.0)
    trunet_model(os.path.join(out, "trunet.onnx"))
    aec_model(os.path.join(out, "aec.onnx"))
    aec_model(os.path.join(out, "aec_cancel.onnx"), cancel=True)
    with open(os.path.join(out, "corrupt.onnx"), "wb") as f:
        f.write(bytes(range(256)) * 4)


if __name__ == "__main__":
    main()
