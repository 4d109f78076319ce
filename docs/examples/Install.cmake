# Installs nothing yet.
