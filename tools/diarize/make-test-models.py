#!/usr/bin/python3
# Writes two tiny ONNX models with the inputs, outputs and metadata of the real diarisation
# models into the folder given, so that tests can run the real sherpa-onnx engine here:
#   - the segmentation model marks a frame as the first speaker when it is loud, else silence;
#   - the embedding model answers the shape of the mean log-mel spectrum (its mean removed),
#     so tones of different pitch are different voices.
# Needs Debian's python3-onnx.
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper
from onnx import numpy_helper as nh

WINDOW, FIELD, SHIFT = 160000, 991, 270
FRAMES = (WINDOW - FIELD) // SHIFT + 1


def with_metadata(model, values):
    for key, value in values.items():
        entry = model.metadata_props.add()
        entry.key, entry.value = key, str(value)
    return model


def model(nodes, inputs, outputs, initialisers=()):
    graph = helper.make_graph(nodes, "g", inputs, outputs, list(initialisers))
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    m.ir_version = 8
    return m


def segmentation():
    weights = np.full((1, 7), -1000.0, np.float32)
    weights[0, 0], weights[0, 1] = -2000.0, 2000.0
    bias = np.full((7,), -100.0, np.float32)
    bias[0], bias[1] = 5.0, -5.0
    m = model(
        [
            helper.make_node("Slice", ["x", "start", "end", "axis"], ["head"]),
            helper.make_node("Reshape", ["head", "frames"], ["framed"]),
            helper.make_node("Mul", ["framed", "framed"], ["squares"]),
            helper.make_node("ReduceMean", ["squares"], ["energy"], axes=[2], keepdims=1),
            helper.make_node("MatMul", ["energy", "weights"], ["scores"]),
            helper.make_node("Add", ["scores", "bias"], ["y"]),
        ],
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", 1, WINDOW])],
        [helper.make_tensor_value_info("y", TensorProto.FLOAT, ["N", FRAMES, 7])],
        [
            nh.from_array(np.array([0], np.int64), "start"),
            nh.from_array(np.array([FRAMES * SHIFT], np.int64), "end"),
            nh.from_array(np.array([2], np.int64), "axis"),
            nh.from_array(np.array([-1, FRAMES, SHIFT], np.int64), "frames"),
            nh.from_array(weights, "weights"),
            nh.from_array(bias, "bias"),
        ],
    )
    return with_metadata(m, dict(model_type="pyannote-segmentation-3.0", version=1, sample_rate=16000,
                                 window_size=WINDOW, receptive_field_size=FIELD, receptive_field_shift=SHIFT,
                                 num_speakers=3, powerset_max_classes=2, num_classes=7))


def embedding():
    m = model(
        [
            helper.make_node("ReduceMean", ["x"], ["spectrum"], axes=[1], keepdims=0),
            helper.make_node("ReduceMean", ["spectrum"], ["level"], axes=[1], keepdims=1),
            helper.make_node("Sub", ["spectrum", "level"], ["embedding"]),
        ],
        [helper.make_tensor_value_info("x", TensorProto.FLOAT, ["N", "T", 80])],
        [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, ["N", 80])],
    )
    return with_metadata(m, dict(framework="wespeaker", language="English", url="none", comment="test",
                                 sample_rate=16000, output_dim=80, normalize_samples=1))


folder = sys.argv[1]
onnx.save(segmentation(), folder + "/pyannote-segmentation-3-0.onnx")
onnx.save(embedding(), folder + "/wespeaker_en_voxceleb_CAM++.onnx")
