# Tests written as scripts: the install tree, the shell completions, the manual page and the
# examples in the documentation. A script exits with 77 when a tool it needs is not installed
# (scripts/install-deps.sh installs them all).
set(BREVAKI_TESTS_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
# They test the documents, shells and install tree around the program, so they run once, in the
# plain build; under the sanitizers they would only repeat program runs that the end-to-end tests
# already watch there, at half a minute a time.
if(NOT BREVAKI_SANITIZERS)
  add_test(NAME install_tree
    COMMAND bash ${BREVAKI_TESTS_DIR}/install/install_test.sh ${CMAKE_BINARY_DIR})
  add_test(NAME completion_bash
    COMMAND bash ${BREVAKI_TESTS_DIR}/completion/bash_test.sh $<TARGET_FILE:brevaki>)
  add_test(NAME completion_zsh
    COMMAND sh -c "command -v zsh >/dev/null || exit 77; exec zsh -f \"$0\" \"$1\""
      ${BREVAKI_TESTS_DIR}/completion/zsh_test.zsh $<TARGET_FILE:brevaki>)
  add_test(NAME man_page
    COMMAND bash ${BREVAKI_TESTS_DIR}/docs/man_test.sh $<TARGET_FILE:brevaki>)
  add_test(NAME doc_examples
    COMMAND bash ${BREVAKI_TESTS_DIR}/docs/examples_test.sh $<TARGET_FILE:brevaki>)
  # The Ansible module over a fleet of local hosts.
  add_test(NAME ansible_module
    COMMAND bash ${BREVAKI_TESTS_DIR}/ansible/ansible_test.sh $<TARGET_FILE:brevaki>)
  # The module's tasks against ini_file's: msg, diff, check mode, backups, file attributes.
  add_test(NAME ansible_ini_file_parity
    COMMAND python3 ${BREVAKI_TESTS_DIR}/ansible/ini_file_parity_test.py $<TARGET_FILE:brevaki>)
  # Edits of real dialects, read back by git, testparm, php, systemd-analyze and configparser.
  add_test(NAME dialect_readers
    COMMAND bash ${BREVAKI_TESTS_DIR}/dialects/readers_test.sh $<TARGET_FILE:brevaki>)
  # The Puppet types beside Debian's ini_setting, through puppet apply.
  add_test(NAME puppet_types
    COMMAND bash ${BREVAKI_TESTS_DIR}/puppet/puppet_test.sh $<TARGET_FILE:brevaki>)
  # A completion shell that waits for output that never comes must fail the run, not stall it.
  # The cost starts these few-second scripts before the short unit-test shards.
  set_tests_properties(install_tree completion_bash completion_zsh man_page doc_examples
    ansible_module ansible_ini_file_parity dialect_readers puppet_types PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT 300 COST 10)
endif()

# The folders of src/ include only downwards.
add_test(NAME source_layers COMMAND bash ${BREVAKI_TESTS_DIR}/layers/layers_test.sh ${CMAKE_CURRENT_SOURCE_DIR})
