"""Building blocks of the end-to-end runner (run_e2e.py)."""
