"""The two pictures of a net that show what it learnt from: sample training examples per class, and the
held-out examples it answers wrongly. Each example is its 29 x 29 picture as the net reads it, enlarged."""

from PIL import Image, ImageDraw, ImageFont

from classifier_nets import OTHER_INK_CLASS, PICTURE_SIDE, class_name

SCALE = 3
THUMB = PICTURE_SIDE * SCALE
GAP = 4
LABEL_WIDTH = 190
SAMPLES_PER_CLASS = 16
ERROR_COLUMNS = 10
MAX_ERRORS = 150
CELL_WIDTH = 104
TEXT_HEIGHT = 24


def _thumbnail(picture):
    return Image.frombytes("L", (PICTURE_SIDE, PICTURE_SIDE), bytes(picture)).resize((THUMB, THUMB),
                                                                                        Image.NEAREST)


def _spread(items, count):
    """count items evenly spread over the list (all of them when it is shorter), so that the samples come
    from many pages and sources."""
    if len(items) <= count:
        return list(items)
    return [items[i * len(items) // count] for i in range(count)]


def training_mosaic(net, training, picture_of, path):
    """A row per class with examples: its id, name and count, then up to 16 of its training pictures."""
    by_class = {}
    for example in training:
        by_class.setdefault(example.class_id, []).append(example)
    rows = [c for c in list(net.classes) + [OTHER_INK_CLASS] if c in by_class]
    width = LABEL_WIDTH + SAMPLES_PER_CLASS * (THUMB + GAP)
    image = Image.new("L", (width, max(1, len(rows)) * (THUMB + GAP) + GAP), 200)
    draw = ImageDraw.Draw(image)
    font = ImageFont.load_default()
    for row, class_id in enumerate(rows):
        top = GAP + row * (THUMB + GAP)
        draw.text((GAP, top + 4), f"{class_id} {class_name(net, class_id)}", fill=0, font=font)
        draw.text((GAP, top + 18), f"{len(by_class[class_id])} examples", fill=0, font=font)
        for column, example in enumerate(_spread(by_class[class_id], SAMPLES_PER_CLASS)):
            image.paste(_thumbnail(picture_of(example.index)), (LABEL_WIDTH + column * (THUMB + GAP), top))
    image.save(path)


def error_mosaic(net, errors, picture_of, path):
    """The held-out examples answered wrongly (up to 150, spread over all of them), each labelled
    "true > answered" and with its margin. errors: [(example, answered class, margin)]."""
    shown = _spread(errors, MAX_ERRORS)
    rows = max(1, (len(shown) + ERROR_COLUMNS - 1) // ERROR_COLUMNS)
    image = Image.new("L", (ERROR_COLUMNS * CELL_WIDTH + GAP, rows * (THUMB + TEXT_HEIGHT + GAP) + GAP), 200)
    draw = ImageDraw.Draw(image)
    font = ImageFont.load_default()
    if not shown:
        draw.text((GAP, GAP), "no held-out errors", fill=0, font=font)
    for i, (example, answered, margin) in enumerate(shown):
        left = GAP + (i % ERROR_COLUMNS) * CELL_WIDTH
        top = GAP + (i // ERROR_COLUMNS) * (THUMB + TEXT_HEIGHT + GAP)
        image.paste(_thumbnail(picture_of(example.index)), (left, top))
        label = f"{class_name(net, example.class_id)[:7]} > {class_name(net, answered)[:7]}"
        draw.text((left, top + THUMB + 1), label, fill=0, font=font)
        draw.text((left, top + THUMB + 12), f"m {margin:.2f} p{example.page}", fill=0, font=font)
    image.save(path)
