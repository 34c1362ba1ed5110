"""Random sessions against a model of the host's window channel, fullscreen,
tray and sound (see run_model.py)."""
