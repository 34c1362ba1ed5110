"""Measuring Tavolinix.exe under Wine against baseline programs run beside it."""
