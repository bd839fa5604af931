"""The pieces of the user road: the desktop, the program, its files and the walks."""
