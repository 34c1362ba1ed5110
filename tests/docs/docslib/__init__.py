"""Checks that the documents say what the repository holds."""
