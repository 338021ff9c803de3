#!/usr/bin/python3
"""Rewrites the PP-OCRv4 text detector and line recogniser so that OpenCV 4.6's ONNX importer
loads them and its layers run them fast. The arithmetic stays the same (weights are folded
together in double precision; the results differ from the original networks' by float rounding
only); only forms that importer cannot read, reads wrongly or runs slowly are replaced.

both networks
  - Conv followed by a Mul and an Add of one scalar each (the learnable affine after every
    convolution) -> the Conv with those folded into its weights and bias;
  - a depthwise 5 x 5 Conv (stride 1 or 2) -> four depthwise 3 x 3 Convs over the kernel's
    corners, with padding that shifts each into place, and their Sum: OpenCV 4.6 has a fast path
    for 3 x 3 depthwise kernels only (a 5 x 5 one took 16 ms where the four take 5).
detector
  - Clip with its bounds as inputs (opset 11) -> Clip with the bounds as attributes;
  - ConvTranspose followed by the Add of its bias and a BatchNormalization -> one ConvTranspose
    with both folded in: OpenCV 4.6 fuses the normalisation into the transposed convolution and
    then reads an input smaller than the one before wrongly (a probability map of zeros);
  - the input declared 1 x 3 x 640 x 640: with known shapes the importer reads the product of a
    map and its per-channel weights as one scaling layer (0.4 ms) instead of a general
    broadcasting product (10 ms); the network still runs at any size that is a multiple of 32.
recogniser
  - Reshape targets computed at run time from Shape -> constant targets (0 copies a dimension,
    -1 takes the rest), so that no Shape node is left (the importer refuses dynamic shapes);
  - the input declared 1 x 3 x 48 x 320: the importer needs a fixed shape to start from, and the
    rewritten graph still runs at any line width (one line image at a time);
  - ReduceMean over the last axis of [N, L, 120] -> MatMul with a column of 1/120;
  - LayerNorm's scale and bias folded into the linear map or 1 x 1 Conv that reads its result,
    and each MatMul with constant weights and a bias -> Reshape to [L, C], Gemm, Reshape back:
    the importer applies a 1-D constant along axis 1, not along the last axis;
  - the Slice + Squeeze that split q, k and v off one 5-D tensor -> Slice of the tensor before its
    Transpose, Reshape to 4-D and a 4-D Transpose;
  - the classifier (Squeeze, Transpose, MatMul, bias, Softmax) -> a 1 x 1 Conv over the last
    feature map: the output is [1, classes, 1, steps] of logits, and the program takes the
    softmax of the few steps it keeps (over 6,625 classes at every step it cost 12 ms a strip).

  rewrite_ocr_models.py DETECTOR_IN RECOGNISER_IN DETECTOR_OUT RECOGNISER_OUT \\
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

    def weight(self, value, stem):
        """A new initializer holding `value` as float32."""
        name = self.fresh(stem)
        self.g.initializer.append(
            numpy_helper.from_array(np.ascontiguousarray(value).astype(np.float32), name))
        return name

    def insert_before(self, anchor, nodes):
        index = list(self.g.node).index(anchor)
        for k, node in enumerate(nodes):
            self.g.node.insert(index + k, node)

    def replace(self, old, new):
        """Puts the nodes `new` where the first of `old` was and removes all of `old`."""
        index = min(list(self.g.node).index(n) for n in old)
        for n in old:
            self.g.node.remove(n)
        for k, node in enumerate(new):
            self.g.node.insert(index + k, node)

    def rename_input(self, node_of, old, new):
        for n in node_of:
            for k, name in enumerate(n.input):
                if name == old:
                    n.input[k] = new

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

    def drop_unused_weights(self):
        used = {name for n in self.g.node for name in n.input}
        for t in list(self.g.initializer):
            if t.name not in used:
                self.g.initializer.remove(t)


def attributes(node):
    return {a.name: helper.get_attribute_value(a) for a in node.attribute}


def only_consumer(g, name):
    users = g.consumers(name)
    return users[0] if len(users) == 1 else None


def scalar_input(node, values):
    """The one scalar constant input of a two-input node and the other input, or None."""
    if len(node.input) != 2:
        return None
    for k in (0, 1):
        name = node.input[k]
        if name in values and values[name].size == 1:
            return float(values[name]), node.input[1 - k]
    return None


def declare_input(g, shape):
    dims = g.g.input[0].type.tensor_type.shape.dim
    for dim, value in zip(dims, shape):
        dim.Clear()
        dim.dim_value = value


def fold_conv_affine(g):
    """Conv -> Mul(a) -> Add(b) with scalars a and b -> Conv with a W and a bias + b."""
    count = 0
    for conv in list(g.g.node):
        if conv.op_type != "Conv":
            continue
        values = g.constants()
        mul = only_consumer(g, conv.output[0])
        if mul is None or mul.op_type != "Mul":
            continue
        scale = scalar_input(mul, values)
        add = only_consumer(g, mul.output[0])
        if scale is None or add is None or add.op_type != "Add":
            continue
        shift = scalar_input(add, values)
        if shift is None:
            continue
        w = values[conv.input[1]].astype(np.float64)
        bias = (values[conv.input[2]].astype(np.float64) if len(conv.input) > 2 else
                np.zeros(w.shape[0]))
        names = [conv.input[0], g.weight(w * scale[0], "w"),
                 g.weight(bias * scale[0] + shift[0], "b")]
        del conv.input[:]
        conv.input.extend(names)
        conv.output[0] = add.output[0]
        g.g.node.remove(mul)
        g.g.node.remove(add)
        count += 1
    return count


def split_depthwise_5x5(g):
    """A depthwise 5 x 5 Conv with padding 2 -> four 3 x 3 ones over its corners, summed.

    The kernel's rows 0-2 and 2-4 (row 2 counted once) and the same for columns make four 3 x 3
    kernels; the one at row offset a reads the input a rows further down, which a top padding of
    2 - a and a bottom padding of a give while the output keeps its size for every stride."""
    count = 0
    values = g.constants()
    for conv in list(g.g.node):
        if conv.op_type != "Conv":
            continue
        a = attributes(conv)
        w = values.get(conv.input[1])
        if (w is None or list(a.get("kernel_shape", [])) != [5, 5] or w.shape[1] != 1 or
                a.get("group", 1) != w.shape[0] or list(a.get("pads", [])) != [2, 2, 2, 2] or
                list(a.get("dilations", [1, 1])) != [1, 1]):
            continue
        strides = list(a.get("strides", [1, 1]))
        parts, nodes = [], []
        for row in (0, 2):
            for column in (0, 2):
                k = np.zeros((w.shape[0], 1, 3, 3), dtype=np.float64)
                for u in range(3):
                    for v in range(3):
                        if (row == 2 and u == 0) or (column == 2 and v == 0):
                            continue  # the middle row or column belongs to the first part
                        k[:, :, u, v] = w[:, :, row + u, column + v]
                inputs = [conv.input[0], g.weight(k, "dw3")]
                if row == 0 and column == 0 and len(conv.input) > 2:
                    inputs.append(conv.input[2])
                part = g.fresh("dw3_part")
                parts.append(part)
                nodes.append(helper.make_node(
                    "Conv", inputs, [part], group=w.shape[0], kernel_shape=[3, 3],
                    pads=[2 - row, 2 - column, row, column], strides=strides))
        nodes.append(helper.make_node("Sum", parts, list(conv.output)))
        g.replace([conv], nodes)
        count += 1
    return count


def rewrite_detector(model):
    g = Graph(model)
    values = g.constants()
    clips = 0
    for n in g.g.node:
        if n.op_type != "Clip" or len(n.input) != 3:
            continue
        low, high = (float(values[x]) for x in n.input[1:])
        del n.input[1:]
        n.attribute.extend([helper.make_attribute("min", low), helper.make_attribute("max", high)])
        clips += 1
    g.drop_dead()

    # ConvTranspose -> Add(bias) -> BatchNormalization, folded into the ConvTranspose.
    deconvs = 0
    for ct in list(g.g.node):
        if ct.op_type != "ConvTranspose":
            continue
        values = g.constants()
        w = values[ct.input[1]].astype(np.float64)
        outputs = w.shape[1]
        bias = values[ct.input[2]].astype(np.float64) if len(ct.input) > 2 else np.zeros(outputs)
        out, folded = ct.output[0], []
        while True:
            n = only_consumer(g, out)
            if n is None:
                break
            if (n.op_type == "Add" and n.input[1] in values and
                    values[n.input[1]].size == outputs):
                bias = bias + values[n.input[1]].astype(np.float64).ravel()
            elif n.op_type == "BatchNormalization":
                scale, shift, mean, var = (values[x].astype(np.float64) for x in n.input[1:5])
                k = scale / np.sqrt(var + attributes(n).get("epsilon", 1e-5))
                w = w * k[None, :, None, None]
                bias = (bias - mean) * k + shift
            else:
                break
            folded.append(n)
            out = n.output[0]
        if not folded:
            continue
        names = [ct.input[0], g.weight(w, "deconv_w"), g.weight(bias, "deconv_b")]
        del ct.input[:]
        ct.input.extend(names)
        ct.output[0] = out
        for n in folded:
            g.g.node.remove(n)
        deconvs += 1

    affine = fold_conv_affine(g)
    depthwise = split_depthwise_5x5(g)
    declare_input(g, (1, 3, 640, 640))
    g.drop_dead()
    g.drop_unused_weights()
    if not (clips and deconvs and affine and depthwise):
        raise SystemExit("detector: rewrite incomplete (%d %d %d %d); is it the PP-OCRv4 "
                         "detector?" % (clips, deconvs, affine, depthwise))
    del g.g.value_info[:]
    return clips, deconvs, affine, depthwise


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
        attrs = attributes(node)
        inner = shape_source(g, node.input[0], values, producer)
        start, end = attrs["starts"][0], attrs["ends"][0]
        return inner[start:end]
    if node.op_type == "Shape":
        # Positions of the tensor whose shape is read; the rank is at most 5 here.
        return [("dim", k) for k in range(5)]
    raise SystemExit("recogniser: cannot follow %s (%s) in a Reshape target" % (name, node.op_type))


def fold_layer_norms(g):
    """LayerNorm's y = n * scale + bias (n the normalised input, along the last axis) into the
    one linear map that reads y: n @ (scale W) + (bias W + b), or the same for a 1 x 1 Conv that
    reads y after a Reshape and Transpose to channels first."""
    count = 0
    for mul in list(g.g.node):
        values = g.constants()
        producer = g.producer()
        if (mul.op_type != "Mul" or mul.input[1] not in values or
                values[mul.input[1]].ndim != 1 or producer.get(mul.input[0]) is None or
                producer[mul.input[0]].op_type != "Div"):
            continue
        add = only_consumer(g, mul.output[0])
        if add is None or add.op_type != "Add" or add.input[1] not in values:
            raise SystemExit("recogniser: LayerNorm scale without its bias")
        scale = values[mul.input[1]].astype(np.float64)
        bias = values[add.input[1]].astype(np.float64)
        users = g.consumers(add.output[0])
        readers = [u for u in users if u.op_type != "Shape"]
        if len(readers) != 1:
            raise SystemExit("recogniser: LayerNorm read by %s" % [u.op_type for u in readers])
        reader = readers[0]
        if reader.op_type == "MatMul" and reader.input[1] in values:
            w = values[reader.input[1]].astype(np.float64)
            bias_add = only_consumer(g, reader.output[0])
            if bias_add is None or bias_add.op_type != "Add" or bias_add.input[1] not in values:
                raise SystemExit("recogniser: linear map after a LayerNorm without a bias")
            b = values[bias_add.input[1]].astype(np.float64)
            reader.input[1] = g.weight(scale[:, None] * w, "ln_w")
            bias_add.input[1] = g.weight(bias @ w + b, "ln_b")
        elif reader.op_type == "Reshape":
            transpose = only_consumer(g, reader.output[0])
            conv = only_consumer(g, transpose.output[0]) if transpose is not None else None
            if (transpose is None or transpose.op_type != "Transpose" or conv is None or
                    conv.op_type != "Conv" or len(conv.input) != 2 or
                    list(attributes(conv).get("kernel_shape", [])) != [1, 1]):
                raise SystemExit("recogniser: LayerNorm read by an unexpected Reshape")
            w = values[conv.input[1]].astype(np.float64)
            conv.input[1] = g.weight(w * scale[None, :, None, None], "ln_w")
            conv.input.append(g.weight(w[:, :, 0, 0] @ bias, "ln_b"))
        else:
            raise SystemExit("recogniser: LayerNorm read by %s" % reader.op_type)
        g.rename_input(users, add.output[0], mul.input[0])
        g.g.node.remove(mul)
        g.g.node.remove(add)
        count += 1
    return count


def classifier_as_conv(g):
    """Squeeze -> Transpose -> MatMul -> Add -> Softmax over the classes -> a 1 x 1 Conv of the
    feature map before the Squeeze, its logits the network's output [1, classes, 1, steps]."""
    values = g.constants()
    producer = g.producer()
    softmaxes = [n for n in g.g.node if n.op_type == "Softmax" and
                 n.output[0] == g.g.output[0].name]
    if len(softmaxes) != 1:
        raise SystemExit("recogniser: no Softmax at the output")
    softmax = softmaxes[0]
    add = producer[softmax.input[0]]
    matmul = producer[add.input[0]]
    transpose = producer[matmul.input[0]]
    squeeze = producer[transpose.input[0]]
    if [n.op_type for n in (add, matmul, transpose, squeeze)] != [
            "Add", "MatMul", "Transpose", "Squeeze"]:
        raise SystemExit("recogniser: unexpected classifier")
    w = values[matmul.input[1]].astype(np.float64)  # [features, classes]
    head = helper.make_node(
        "Conv", [squeeze.input[0], g.weight(w.T.reshape(w.shape[1], w.shape[0], 1, 1), "head_w"),
                 g.weight(values[add.input[1]], "head_b")], ["logits"], kernel_shape=[1, 1],
        name="zorvi.classifier")
    g.replace([squeeze, transpose, matmul, add, softmax], [head])
    out = g.g.output[0]
    out.name = "logits"
    out.type.tensor_type.shape.Clear()
    return 1


def linear_as_gemm(g):
    """MatMul of [1, L, K] by constant [K, N] and the Add of a constant bias -> Reshape to
    [L, K], Gemm with the bias, Reshape to [1, L, N]."""
    count = 0
    for matmul in list(g.g.node):
        values = g.constants()
        if matmul.op_type != "MatMul" or matmul.input[1] not in values:
            continue
        w = values[matmul.input[1]]
        add = only_consumer(g, matmul.output[0])
        if w.ndim != 2 or add is None or add.op_type != "Add" or add.input[1] not in values:
            continue
        flat_shape, flat_name = g.constant(np.array([-1, w.shape[0]], dtype=np.int64), "shape")
        back_shape, back_name = g.constant(np.array([1, -1, w.shape[1]], dtype=np.int64), "shape")
        flat, product = g.fresh("rows"), g.fresh("gemm")
        # OpenCV reads Gemm's weights as [N, K].
        g.replace([matmul, add], [
            flat_shape,
            helper.make_node("Reshape", [matmul.input[0], flat_name], [flat]),
            helper.make_node("Gemm", [flat, g.weight(w.T, "gemm_w"), add.input[1]], [product],
                             transB=1),
            back_shape,
            helper.make_node("Reshape", [product, back_name], list(add.output)),
        ])
        count += 1
    return count


def rewrite_recogniser(model):
    g = Graph(model)
    norms = fold_layer_norms(g)
    classifiers = classifier_as_conv(g)
    linears = linear_as_gemm(g)

    # Constant Reshape targets.
    values = g.constants()
    producer = g.producer()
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
    declare_input(g, (1, 3, 48, 320))

    # ReduceMean over the last axis of the 120 channels -> MatMul with a column of 1/120.
    means = 0
    for n in list(g.g.node):
        if n.op_type != "ReduceMean":
            continue
        attrs = attributes(n)
        if list(attrs.get("axes", [])) != [-1] or attrs.get("keepdims", 1) != 1:
            raise SystemExit("recogniser: unexpected ReduceMean %s" % attrs)
        node, name = g.constant(np.full((120, 1), 1.0 / 120, dtype=np.float32), "mean")
        matmul = helper.make_node("MatMul", [n.input[0], name], list(n.output), name=n.name)
        g.replace([n], [node, matmul])
        means += 1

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
            attrs = attributes(s)
            if s.op_type != "Slice" or list(attrs["axes"]) != [0]:
                raise SystemExit("recogniser: unexpected use of the qkv tensor")
            squeeze = only_consumer(g, s.output[0])
            if squeeze is None or squeeze.op_type != "Squeeze":
                raise SystemExit("recogniser: qkv Slice without Squeeze")
            start = attrs["starts"][0]
            sliced, flat = g.fresh("qkv_slice"), g.fresh("qkv_flat")
            shape_node, shape = g.constant(np.array([0, 0, 8, 15], dtype=np.int64), "shape")
            g.replace([s, squeeze], [
                helper.make_node("Slice", [source], [sliced], axes=[2], starts=[start],
                                 ends=[start + 1]),
                shape_node,
                helper.make_node("Reshape", [sliced, shape], [flat]),
                helper.make_node("Transpose", [flat], list(squeeze.output), perm=[0, 2, 1, 3]),
            ])
            splits += 1

    affine = fold_conv_affine(g)
    depthwise = split_depthwise_5x5(g)
    g.drop_dead()
    g.drop_unused_weights()
    values = g.constants()
    left = [n.op_type for n in g.g.node if n.op_type in ("Shape", "Squeeze", "ReduceMean")]
    # No constant may be left to apply along the last axis of [N, L, C].
    left += ["%s of a [%d] constant" % (n.op_type, values[n.input[1]].shape[0])
             for n in g.g.node if n.op_type in ("Mul", "Add") and len(n.input) == 2 and
             n.input[1] in values and values[n.input[1]].ndim == 1 and
             values[n.input[1]].shape[0] > 1]
    counts = (norms, classifiers, linears, reshapes, means, splits, affine, depthwise)
    if left or not all(counts):
        raise SystemExit("recogniser: rewrite incomplete (%s; %s)" % (left, counts))
    # Shape inference would fill value_info with the old dynamic names; keep none.
    del g.g.value_info[:]
    return counts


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
        # Half-written in the working folder, not beside the result: an interrupted build then
        # leaves nothing in the models folder that would be installed.
        part = os.path.basename(path) + ".part"
        with open(part, "wb") as out:
            out.write(data)
        os.replace(part, path)
    if wrong:
        raise SystemExit("the rewritten networks are not the checked ones:\n  " +
                         "\n  ".join(wrong))


if __name__ == "__main__":
    main(sys.argv)
