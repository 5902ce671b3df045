# Defined as the area is written.
