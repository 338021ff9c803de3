#!/usr/bin/python3
"""Rewrites the PP-OCRv4 text detector and line recogniser so that OpenCV 4.6's ONNX importer
loads them. The arithmetic stays the same; only forms that importer cannot read are replaced:

detector
  - Clip with its bounds as inputs (opset 11) -> Clip with the bounds as attributes.
recogniser
  - Reshape targets computed at run time from Shape -> constant targets (0 copies a dimension,
    -1 takes the rest), so that no Shape node is left (the importer refuses dynamic shapes);
  - the input declared 1 x 3 x 48 x 320: the importer needs a fixed shape to start from, and the
    rewritten graph still runs at any line width;
  - ReduceMean over the last axis of [N, L, 120] -> MatMul with a column of 1/120;
  - constants along the last axis of [N, L, C] (LayerNorm's scale and bias, the bias after a
    MatMul) wrapped in Transpose(0, 2, 1): the importer applies a 1-D constant along axis 1;
  - the Slice + Squeeze that split q, k and v off one 5-D tensor -> Slice of the tensor before its
    Transpose, Reshape to 4-D and a 4-D Transpose;
  - the last Squeeze of a height of 1 -> Reshape [0, 0, -1].

  rewrite_ocr_models.py DETECTOR_IN RECOGNISER_IN DETECTOR_OUT RECOGNISER_OUT \
      [DETECTOR_SHA256 RECOGNISER_SHA256]

Needs python3-onnx (1.12) and python3-numpy. The output is deterministic: with the digests
given, an output whose SHA-256 differs is removed and the script fails, so that a build never
goes on with networks nobody checked.
"""

import hashlib
import os
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper


class Graph:
    def __init__(self, model):
        self.model = model
        self.g = model.graph
        self.serial = 0

    def constants(self):
        out = {}
        for n in self.g.node:
            if n.op_type == "Constant":
                out[n.output[0]] = numpy_helper.to_array(n.attribute[0].t)
        for t in self.g.initializer:
            out[t.name] = numpy_helper.to_array(t)
        return out

    def producer(self):
        return {o: n for n in self.g.node for o in n.output}

    def consumers(self, name):
        return [n for n in self.g.node if name in n.input]

    def fresh(self, stem):
        self.serial += 1
        return "zorvi.%s.%d" % (stem, self.serial)

    def constant(self, value, stem="const"):
        name = self.fresh(stem)
        node = helper.make_node("Constant", [], [name],
                                value=numpy_helper.from_array(np.asarray(value), name))
        return node, name

    def insert_before(self, anchor, nodes):
        index = list(self.g.node).index(anchor)
        for k, node in enumerate(nodes):
            self.g.node.insert(index + k, node)

    def drop_dead(self):
        """Removes nodes whose outputs nothing reads, until none is left."""
        wanted = {o.name for o in self.g.output}
        while True:
            used = set(wanted)
            for n in self.g.node:
                used.update(n.input)
            dead = [n for n in self.g.node if not any(o in used for o in n.output)]
            if not dead:
                return
            for n in dead:
                self.g.node.remove(n)


def rewrite_detector(model):
    g = Graph(model)
    values = g.constants()
    count = 0
    for n in g.g.node:
        if n.op_type != "Clip" or len(n.input) != 3:
            continue
        low, high = (float(values[x]) for x in n.input[1:])
        del n.input[1:]
        n.attribute.extend([helper.make_attribute("min", low), helper.make_attribute("max", high)])
        count += 1
    if count == 0:
        raise SystemExit("detector: no Clip with bound inputs; is it the PP-OCRv4 detector?")
    g.drop_dead()
    return count


def shape_source(g, name, values, producer):
    """What one element list of a Reshape target's Concat stands for: a list of ints, where None
    marks a dimension read from a tensor's shape at that position (with its position)."""
    node = producer.get(name)
    if name in values:
        return [("const", int(v)) for v in np.ravel(values[name])]
    if node is None:
        raise SystemExit("recogniser: Reshape target %s has no producer" % name)
    if node.op_type == "Cast":
        return shape_source(g, node.input[0], values, producer)
    if node.op_type == "Slice":
        attrs = {a.name: helper.get_attribute_value(a) for a in node.attribute}
        inner = shape_source(g, node.input[0], values, producer)
        start, end = attrs["starts"][0], attrs["ends"][0]
        return inner[start:end]
    if node.op_type == "Shape":
        # Positions of the tensor whose shape is read; the rank is at most 5 here.
        return [("dim", k) for k in range(5)]
    raise SystemExit("recogniser: cannot follow %s (%s) in a Reshape target" % (name, node.op_type))


def rewrite_recogniser(model):
    g = Graph(model)
    values = g.constants()
    producer = g.producer()

    # Constant Reshape targets.
    reshapes = 0
    for n in list(g.g.node):
        if n.op_type != "Reshape" or n.input[1] in values:
            continue
        concat = producer[n.input[1]]
        if concat.op_type != "Concat":
            raise SystemExit("recogniser: Reshape target from %s" % concat.op_type)
        parts = []
        for x in concat.input:
            parts.extend(shape_source(g, x, values, producer))
        target = []
        for position, (kind, v) in enumerate(parts):
            if kind == "const":
                target.append(v)
            else:
                # A dimension read at run time: the same position of the input is copied
                # (Paddle's reshape copies with 0 as well), any other takes the rest.
                target.append(0 if v == position else -1)
        if target.count(-1) > 1:
            raise SystemExit("recogniser: Reshape %s would need two -1: %s" % (n.name, target))
        node, name = g.constant(np.array(target, dtype=np.int64), "shape")
        g.insert_before(n, [node])
        n.input[1] = name
        reshapes += 1

    # The input declared at height 48 and a width the importer can start from.
    dims = g.g.input[0].type.tensor_type.shape.dim
    for dim, value in zip(dims, (1, 3, 48, 320)):
        dim.Clear()
        dim.dim_value = value

    # ReduceMean over the last axis of the 120 channels -> MatMul with a column of 1/120.
    means = 0
    for n in list(g.g.node):
        if n.op_type != "ReduceMean":
            continue
        attrs = {a.name: helper.get_attribute_value(a) for a in n.attribute}
        if list(attrs.get("axes", [])) != [-1] or attrs.get("keepdims", 1) != 1:
            raise SystemExit("recogniser: unexpected ReduceMean %s" % attrs)
        node, name = g.constant(np.full((120, 1), 1.0 / 120, dtype=np.float32), "mean")
        matmul = helper.make_node("MatMul", [n.input[0], name], list(n.output), name=n.name)
        index = list(g.g.node).index(n)
        g.g.node.remove(n)
        g.g.node.insert(index, matmul)
        g.g.node.insert(index, node)
        means += 1

    # Constants along the last axis of [N, L, C]: LayerNorm's scale and bias, and the bias after
    # each MatMul, applied in the channel-first form.
    scales = 0
    for n in list(g.g.node):
        if n.op_type not in ("Mul", "Add") or n.input[1] not in values:
            continue
        if values[n.input[1]].ndim != 1 or values[n.input[1]].shape[0] < 2:
            continue
        source = producer.get(n.input[0])
        if source is None:
            continue
        if not ((n.op_type == "Mul" and source.op_type == "Div") or
                (n.op_type == "Add" and source.op_type == "MatMul")):
            continue
        last = n
        if n.op_type == "Mul":
            # The bias Add that follows goes inside the same pair of Transposes.
            (follower,) = g.consumers(n.output[0])
            if follower.op_type == "Add" and follower.input[1] in values:
                last = follower
        before, inner, after = g.fresh("cl_t"), g.fresh("cl_s"), last.output[0]
        t1 = helper.make_node("Transpose", [n.input[0]], [before], perm=[0, 2, 1])
        t2 = helper.make_node("Transpose", [inner], [after], perm=[0, 2, 1])
        n.input[0] = before
        last.output[0] = inner
        g.g.node.insert(list(g.g.node).index(last) + 1, t2)
        g.g.node.insert(list(g.g.node).index(n), t1)
        scales += 1

    # q, k, v: Transpose [2, 0, 3, 1, 4] of [N, L, 3, 8, 15], then Slice and Squeeze on axis 0.
    splits = 0
    producer = g.producer()
    for t in list(g.g.node):
        if t.op_type != "Transpose":
            continue
        perm = list(helper.get_attribute_value(t.attribute[0]))
        if perm != [2, 0, 3, 1, 4]:
            continue
        source = t.input[0]
        for s in g.consumers(t.output[0]):
            attrs = {a.name: helper.get_attribute_value(a) for a in s.attribute}
            if s.op_type != "Slice" or list(attrs["axes"]) != [0]:
                raise SystemExit("recogniser: unexpected use of the qkv tensor")
            (squeeze,) = g.consumers(s.output[0])
            if squeeze.op_type != "Squeeze":
                raise SystemExit("recogniser: qkv Slice without Squeeze")
            start = attrs["starts"][0]
            sliced, flat = g.fresh("qkv_slice"), g.fresh("qkv_flat")
            shape_node, shape = g.constant(np.array([0, 0, 8, 15], dtype=np.int64), "shape")
            new = [
                helper.make_node("Slice", [source], [sliced], axes=[2], starts=[start],
                                 ends=[start + 1]),
                shape_node,
                helper.make_node("Reshape", [sliced, shape], [flat]),
                helper.make_node("Transpose", [flat], list(squeeze.output), perm=[0, 2, 1, 3]),
            ]
            index = list(g.g.node).index(s)
            g.g.node.remove(squeeze)
            g.g.node.remove(s)
            for k, node in enumerate(new):
                g.g.node.insert(index + k, node)
            splits += 1

    # The last Squeeze (height 1) -> Reshape [0, 0, -1].
    squeezes = 0
    for n in list(g.g.node):
        if n.op_type != "Squeeze":
            continue
        shape_node, shape = g.constant(np.array([0, 0, -1], dtype=np.int64), "shape")
        reshape = helper.make_node("Reshape", [n.input[0], shape], list(n.output), name=n.name)
        index = list(g.g.node).index(n)
        g.g.node.remove(n)
        g.g.node.insert(index, reshape)
        g.g.node.insert(index, shape_node)
        squeezes += 1

    g.drop_dead()
    left = [n.op_type for n in g.g.node if n.op_type in ("Shape", "Squeeze", "ReduceMean")]
    if left or not (reshapes and means and scales and splits and squeezes):
        raise SystemExit("recogniser: rewrite incomplete (%s; %d %d %d %d %d)" %
                         (left, reshapes, means, scales, splits, squeezes))
    # Shape inference would fill value_info with the old dynamic names; keep none.
    del g.g.value_info[:]
    return reshapes, means, scales, splits, squeezes


def main(argv):
    if len(argv) not in (5, 7):
        raise SystemExit(__doc__)
    detector = onnx.load(argv[1])
    recogniser = onnx.load(argv[2])
    rewrite_detector(detector)
    rewrite_recogniser(recogniser)
    expected = argv[5:7] if len(argv) == 7 else [None, None]
    wrong = []
    for model, path, digest in ((detector, argv[3], expected[0]),
                                (recogniser, argv[4], expected[1])):
        data = model.SerializeToString(deterministic=True)
        got = hashlib.sha256(data).hexdigest()
        if digest is not None and got != digest:
            wrong.append("%s: SHA-256 %s, expected %s" % (path, got, digest))
            if os.path.exists(path):
                os.remove(path)
            continue
        part = path + ".part"
        with open(part, "wb") as out:
            out.write(data)
        os.replace(part, path)
    if wrong:
        raise SystemExit("the rewritten networks are not the checked ones:\n  " +
                         "\n  ".join(wrong))


if __name__ == "__main__":
    main(sys.argv)
