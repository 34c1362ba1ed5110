"""Building blocks of the robustness harnesses (run_robustness.py)."""
