# frozen_string_literal: true

require_relative '../../../puppet_x/brevaki/program'

Puppet::Type.type(:brevaki_setting).provide(:brevaki) do
  desc 'Runs the brevaki program: --get to read the setting, --check --diff to learn whether the ' \
       'edit changes the file and how, then the edit itself.'

  commands brevaki: 'brevaki'
  include PuppetX::Brevaki::Program

  def exists?
    !current_value.nil?
  end

  def value
    current_value || :absent
  end

  def create
    apply_edit
  end

  def destroy
    apply_edit
  end

  def value=(_value)
    apply_edit
  end

  def section_missing?
    current_value
    @section_missing
  end

  def desired_operations
    place = [resource[:path], resource[:section], resource[:setting]]
    return [['--del', *place]] if resource[:ensure] == :absent
    [['--set', *place, *[resource[:value]].compact]]
  end

  private

  # The setting's value as the program reads it, or nil when the file, the section or the setting
  # is missing; any other failure to read fails the resource.
  def current_value
    return @current_value if defined?(@current_value)
    path = resource[:path]
    run = brevaki_run(['--get', '--', path, resource[:section], resource[:setting]])
    @section_missing = !File.exist?(path) || run.message.start_with?('Section not found:')
    @current_value = if run.success?
                       run.out.chomp("\n")
                     elsif @section_missing || run.message.start_with?('Parameter not found:')
                       nil
                     else
                       raise Puppet::Error, run.message
                     end
  end
end
