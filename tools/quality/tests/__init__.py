"""Tests of the quality scorer."""
