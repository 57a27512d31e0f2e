"""Tests of the classifier nets' training, export and report."""
