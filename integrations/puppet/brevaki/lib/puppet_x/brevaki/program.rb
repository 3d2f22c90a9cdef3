# frozen_string_literal: true

require 'open3'

module PuppetX
  module Brevaki
    # What the providers share: running the brevaki program, turning its one-line failure into the
    # resource's failure, and the dry run (--check) that decides whether a resource is in sync and
    # shows the diff that the real run would make.
    module Program
      # One finished run of the program.
      Run = Struct.new(:status, :out, :err) do
        def success?
          status.zero?
        end

        # --verbose reports "changed: ..." or "unchanged: ..." on standard error.
        def changed?
          err.each_line.any? { |line| line.start_with?('changed:') }
        end

        # The line a failing run prints; the --verbose report is not part of it, nor a hint about
        # command-line options that some messages add on a line of their own.
        def message
          lines = err.lines.map(&:chomp).reject { |line| line =~ %r{\A(un)?changed: } }
          lines.first || "brevaki exited with status #{status}"
        end
      end

      # Runs the program with ARGS (no shell between) and returns the Run.
      def brevaki_run(args)
        out, err, status = Open3.capture3(command(:brevaki), *args)
        Run.new(status.exitstatus || 128 + status.termsig.to_i, out, err)
      end

      # Runs the program and fails the resource with the program's own message when it fails.
      def brevaki_run!(args)
        run = brevaki_run(args)
        raise Puppet::Error, run.message unless run.success?
        run
      end

      # The setting's value as the program reads it (--get), or nil when the file, the section or
      # the setting is missing; any other failure to read fails the resource.
      def current_setting
        return @current_setting if defined?(@current_setting)
        path = resource[:path]
        run = brevaki_run(['--get', '--', path, resource[:section], resource[:setting]])
        @section_missing = !run.success? &&
                           (!File.exist?(path) || run.message.start_with?('Section not found:'))
        @current_setting = if run.success?
                             run.out.chomp("\n")
                           elsif @section_missing || run.message.start_with?('Parameter not found:')
                             nil
                           else
                             raise Puppet::Error, run.message
                           end
      end

      # True when the file or the setting's section is missing.
      def section_missing?
        current_setting
        @section_missing
      end

      # The words of the edit that brings the file to the resource's desired state, options first
      # (the program takes them anywhere) and "--" before the last operation's words, so that a
      # value that begins with "--" stays a value. The provider defines desired_operations: a list
      # of operations, each a list of words starting with --set or --del.
      def edit_words
        operations = desired_operations
        words = edit_options.dup
        operations.each_with_index do |(verb, *operands), index|
          words += if index == operations.size - 1
                     [verb, '--', *operands]
                   else
                     [verb, *earlier_operands(operands)]
                   end
        end
        words
      end

      def edit_options
        options = []
        options << '--ini-options=nospace' if resource[:key_val_separator] == '='
        options
      end

      # The words of an operation before the last, which has no "--" before them, so that a word
      # that begins with "--" would read as an option. Only a list operation comes before another,
      # and the program compares and stores a list item without the white space around it: a
      # space before each item keeps it a word. A section or setting name cannot be shielded so.
      def earlier_operands(operands)
        place = operands.take(3)
        word = place.find { |candidate| candidate.start_with?('--') }
        if word
          raise Puppet::Error, "brevaki cannot take '#{word}' in an edit of several items: a " \
                               'section or setting name that begins with "--" goes alone'
        end
        place + operands.drop(3).map { |item| " #{item}" }
      end

      # The dry run of the edit, once per resource evaluation: true when the real run would change
      # the file. A dry run that fails fails the resource (also under --noop), with the message
      # that the real run would give. With show_diff, the diff is logged, once.
      def changes?(property)
        @plan ||= brevaki_run!(['--check', '--verbose', '--diff', *edit_words])
        show_diff(property, @plan.out) if @plan.changed?
        @plan.changed?
      end

      def show_diff(property, diff)
        return if @diff_shown || diff.empty? || !Puppet[:show_diff]
        return if secret_in_file?
        @diff_shown = true
        property.send(resource[:loglevel] || :notice, "\n" + diff)
      end

      # A diff shows the lines around a change too, so no diff of a file is shown while any of
      # the catalog's resources for that file hides its value (show_diff false or md5, or a
      # Sensitive value, which Puppet redacts from its own messages).
      def secret_in_file?
        neighbours = resource.catalog ? resource.catalog.resources : [resource]
        neighbours.any? do |other|
          next false unless %i[brevaki_setting brevaki_subsetting].include?(other.type)
          next false unless other[:path] == resource[:path]
          other[:show_diff] != :true || other.parameter(:value)&.sensitive
        end
      end

      # Makes the edit for real.
      def apply_edit
        brevaki_run!(edit_words)
        @plan = nil
      end

      # Creating, removing and changing the value are one edit: the run works out which from
      # desired_operations.
      def create
        apply_edit
      end

      def destroy
        apply_edit
      end

      def value=(_value)
        apply_edit
      end
    end
  end
end
