#pragma once

struct PageImage;

// Rotation of page images by quarter and half turns and by any angle. Angles are in degrees, positive
// anticlockwise. Every rotated image keeps the source's resolution (through the dpi accessors) and records
// where it lies on the source page (ComposePlacement).

// Rotates image in place with the uncovered area filled (see Rotate). 0, or -1 when the rotation failed
// (image unchanged). For an angle of exactly 90 or -90 the horizontal and vertical resolutions are swapped.
int RotateImage(PageImage* image, double angle);
// Rotates src into dest (allocated here). The angle is brought into (-180, 180]: -90 and 90 are quarter
// turns, 180 a half turn, 0 a copy; any other angle a free rotation into a larger image, which for a 1-bit
// image with fill set moves every set pixel (RotateBilevelFree) and otherwise samples (RotateFree). An
// angle that is not a finite number is refused (kImageBadType).
int Rotate(PageImage* dest, const PageImage* src, double angle, int fill);
// Quarter turn of a 1-bit or grey image, clockwise (-90) or anticlockwise (90); -4 for other types.
int RotateQuarter(PageImage* dest, const PageImage* src, bool clockwise);
// Half turn of a 1-bit or grey image; -4 for other types.
int RotateHalf(PageImage* dest, const PageImage* src);
// Free rotation by sampling the source for every result pixel (1-bit and grey images). Pixels outside the
// source become white (255) in a grey result and clear bits in a 1-bit result when fill is set, black and set
// bits otherwise.
int RotateFree(PageImage* dest, const PageImage* src, double angle, int fill);
// Free rotation of a 1-bit image by moving every set pixel into a cleared result; a rotation too small to
// change the size is a plain copy.
int RotateBilevelFree(PageImage* dest, const PageImage* src, double angle);
